#pragma once

// Native popups as a user meets them: the menu on the screen, its entries, and where to click one;
// the same for the list the engine pops up for a select element.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

// The popup menu shown on the screen now, or null.
inline GtkMenu* shown_menu() {
    GtkMenu* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each; each = each->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
        if (GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(each->data))) {
            found = GTK_MENU(child);
        }
    }
    g_list_free(windows);
    return found;
}

inline GtkMenu* await_menu() {
    GtkMenu* menu = nullptr;
    wait_until([&] { return (menu = shown_menu()) != nullptr; });
    return menu;
}

inline bool await_no_menu() {
    return wait_until([] { return shown_menu() == nullptr; });
}

// The top-left corner of the menu's window on the screen.
inline std::pair<int, int> menu_origin(GtkMenu* menu) {
    int x = 0;
    int y = 0;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(menu));
    if (GdkWindow* window = gtk_widget_get_window(toplevel)) {
        gdk_window_get_origin(window, &x, &y);
    }
    return {x, y};
}

inline std::vector<GtkWidget*> menu_items(GtkMenu* menu) {
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* each = children; each; each = each->next) {
        items.push_back(GTK_WIDGET(each->data));
    }
    g_list_free(children);
    return items;
}

// The entries' texts in order; a separator reads "-".
inline std::vector<std::string> menu_labels(GtkMenu* menu) {
    std::vector<std::string> labels;
    for (GtkWidget* item : menu_items(menu)) {
        const char* label =
            GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        labels.emplace_back(label ? label : "");
    }
    return labels;
}

inline GtkWidget* menu_entry(GtkMenu* menu, const std::string& label) {
    for (GtkWidget* item : menu_items(menu)) {
        const char* text = GTK_IS_SEPARATOR_MENU_ITEM(item)
                               ? nullptr
                               : gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        if (text && label == text) {
            return item;
        }
    }
    return nullptr;
}

// The centre of a menu entry on the screen.
inline std::pair<int, int> entry_point(GtkWidget* item) {
    auto [x, y] = menu_origin(GTK_MENU(gtk_widget_get_parent(item)));
    int dx = 0;
    int dy = 0;
    gtk_widget_translate_coordinates(item, gtk_widget_get_toplevel(item), 0, 0, &dx, &dy);
    return {x + dx + gtk_widget_get_allocated_width(item) / 2,
            y + dy + gtk_widget_get_allocated_height(item) / 2};
}

// The list the engine shows for an open select element: a popup window around a tree view.
inline GtkTreeView* shown_option_list() {
    GtkTreeView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each; each = each->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
        if (GTK_IS_SCROLLED_WINDOW(child) && gtk_widget_get_mapped(GTK_WIDGET(each->data)) &&
            GTK_IS_TREE_VIEW(gtk_bin_get_child(GTK_BIN(child)))) {
            found = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(child)));
        }
    }
    g_list_free(windows);
    return found;
}

inline GtkTreeView* await_option_list() {
    GtkTreeView* list = nullptr;
    wait_until([&] { return (list = shown_option_list()) != nullptr; });
    return list;
}

// The centre of the row whose text is the given one on the screen, or nothing.
inline std::optional<std::pair<int, int>> option_point(GtkTreeView* list, const std::string& text) {
    GtkTreeModel* model = gtk_tree_view_get_model(list);
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        for (int column = 0; column < gtk_tree_model_get_n_columns(model); ++column) {
            if (gtk_tree_model_get_column_type(model, column) != G_TYPE_STRING) {
                continue;
            }
            char* value = nullptr;
            gtk_tree_model_get(model, &iter, column, &value, -1);
            bool same = value && text == value;
            g_free(value);
            if (!same) {
                continue;
            }
            GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
            GdkRectangle cell{};
            gtk_tree_view_get_cell_area(list, path, nullptr, &cell);
            gtk_tree_path_free(path);
            int x = 0;
            int y = 0;
            gtk_tree_view_convert_bin_window_to_widget_coords(list, cell.x,
                                                              cell.y + cell.height / 2, &x, &y);
            GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(list));
            gtk_widget_translate_coordinates(GTK_WIDGET(list), toplevel,
                                             gtk_widget_get_allocated_width(GTK_WIDGET(list)) / 2,
                                             y, &x, &y);
            int left = 0;
            int top = 0;
            gdk_window_get_origin(gtk_widget_get_window(toplevel), &left, &top);
            return std::pair{left + x, top + y};
        }
    }
    return std::nullopt;
}

}  // namespace e2e
