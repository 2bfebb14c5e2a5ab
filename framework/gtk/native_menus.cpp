/*
 * Each menu is a GtkMenu kept under an integer id, with its entries as items that report through
 * m_chosen. create() builds and stores it, popup() shows it and parks the caller's reply in the
 * menu's pending, and GTK's "deactivate" schedules an idle that answers that reply with null. The
 * choice itself travels only through m_chosen, so the reply says just that the menu closed.
 * Releasing or clearing a menu that is still open answers its reply too.
 */
#include "framework/gtk/native_menus.h"

#include <cmath>

namespace framework::gtk {
namespace {

// The signal handlers get only the widget and this, so the menu id and entry index ride on the
// widgets as object data.
constexpr const char* kMenuKey = "tavrolin-menu";
constexpr const char* kEntryKey = "tavrolin-entry";

int number_of(gpointer object, const char* key) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(object), key));
}

}  // namespace

// The handlers and the idle go first, so that destroying the widget cannot call back into a menu
// that is half gone.
NativeMenus::Menu::~Menu() {
    signals.clear();
    settle.cancel();
    if (pending) {
        auto done = std::move(pending);
        done(Json(nullptr));
    }
    if (widget) {
        gtk_widget_destroy(widget.get());
    }
}

Result<int> NativeMenus::create(const std::vector<MenuEntry>& entries) {
    // Ids count up from 1 and are not given out again, so an id kept past its release finds no
    // menu.
    int id = m_next++;
    auto menu = std::make_unique<Menu>();
    menu->widget = GObjectPtr<GtkWidget>::ref(gtk_menu_new());
    GtkWidget* shell = menu->widget.get();
    int index = 0;
    for (const MenuEntry& entry : entries) {
        GtkWidget* item = nullptr;
        switch (entry.kind) {
            case MenuEntry::Kind::Separator:
                item = gtk_separator_menu_item_new();
                break;
            case MenuEntry::Kind::Text:
                item = gtk_menu_item_new_with_label(entry.text.c_str());
                break;
            case MenuEntry::Kind::Check:
                item = gtk_check_menu_item_new_with_label(entry.text.c_str());
                // Set before "activate" is connected: changing the state activates the item, which
                // would otherwise be reported as a choice.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
                break;
        }
        gtk_widget_set_sensitive(item, entry.enabled);
        if (entry.kind != MenuEntry::Kind::Separator) {
            g_object_set_data(G_OBJECT(item), kMenuKey, GINT_TO_POINTER(id));
            g_object_set_data(G_OBJECT(item), kEntryKey, GINT_TO_POINTER(index));
            // A check item toggles itself when activated; what it shows next time is the
            // document's to say.
            menu->signals.emplace_back(
                item, "activate", G_CALLBACK(+[](GtkMenuItem* item, NativeMenus* self) {
                    self->m_chosen(number_of(item, kMenuKey), number_of(item, kEntryKey));
                }),
                this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
        // Separators count too, so the index matches the document's own list: with text,
        // separator, text, the last entry reports 2.
        ++index;
    }
    // For a GtkMenu this shows the items only; the menu itself waits for popup().
    gtk_widget_show_all(shell);
    g_object_set_data(G_OBJECT(shell), kMenuKey, GINT_TO_POINTER(id));
    menu->signals.emplace_back(shell, "deactivate",
                               G_CALLBACK(+[](GtkMenuShell* shell, NativeMenus* self) {
                                   self->on_deactivate(number_of(shell, kMenuKey));
                               }),
                               this);
    m_menus[id] = std::move(menu);
    return id;
}

void NativeMenus::on_deactivate(int id) {
    auto it = m_menus.find(id);
    if (it == m_menus.end()) {
        return;
    }
    // The idle holds the id, not the menu, and looks it up again when it runs.
    it->second->settle = MainLoopSource::idle([this, id] {
        auto it = m_menus.find(id);
        if (it != m_menus.end() && it->second->pending) {
            auto done = std::move(it->second->pending);
            // Emptied before the call, so that done finds the menu closed and may pop it up again.
            it->second->pending = nullptr;
            done(Json(nullptr));
        }
    });
}

// A refusal answers done at once. After that the reply belongs to the menu, and the idle, the
// failed show below or the menu's destructor answers it.
void NativeMenus::popup(int id, GtkWidget* widget, const MenuAnchor& anchor, GdkEvent* trigger,
                        Reply done) {
    auto it = m_menus.find(id);
    if (it == m_menus.end()) {
        done(fail("That menu does not exist."));
        return;
    }
    Menu& menu = *it->second;
    if (menu.pending) {
        done(fail("That menu is already open."));
        return;
    }
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window) {
        done(fail("The window is not shown."));
        return;
    }
    // A rectangle of one pixel stands for the point, and the two north-west gravities put the
    // menu's top left corner on it.
    GdkRectangle rect{0, 0, 1, 1};
    if (anchor.at_pointer) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
        gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &rect.x, &rect.y,
                                       nullptr);
    } else {
        // The core has bounded the point, so it fits an int.
        rect.x = static_cast<int>(std::lround(anchor.x));
        rect.y = static_cast<int>(std::lround(anchor.y));
    }
    menu.pending = std::move(done);
    gtk_menu_popup_at_rect(GTK_MENU(menu.widget.get()), window, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    if (!gtk_widget_get_visible(menu.widget.get())) {
        // Without the pointer grab GTK shows nothing: say so rather than settle as if chosen.
        auto pending = std::move(menu.pending);
        // A "deactivate" from the failed attempt may still have an idle waiting; with pending
        // empty it answers nothing a second time.
        menu.pending = nullptr;
        pending(fail("The menu could not be shown."));
    }
}

Status NativeMenus::release(int id) {
    auto it = m_menus.find(id);
    if (it == m_menus.end()) {
        return fail("That menu does not exist.");
    }
    // Settles an open popup and destroys the menu.
    auto menu = std::move(it->second);
    // The entry leaves the map before the local menu is destroyed on return, so a reply settled
    // there already finds the id gone.
    m_menus.erase(it);
    return success();
}

}  // namespace framework::gtk
