#include "framework/gtk/link_menu.h"

#include <optional>
#include <string>

namespace framework::gtk {
namespace {

using Replaces = LinkMenuEntry::Replaces;

// What a chosen entry reports: held by the entry's action, freed with it.
struct Choice {
    std::function<void(const std::string&, const std::string&)> chosen;
    std::string id;
    std::string link;
};

std::optional<WebKitContextMenuAction> replaced_action(Replaces replaces) {
    switch (replaces) {
        case Replaces::OpenInNewWindow:
            return WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW;
        case Replaces::SaveLink:
            return WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK;
        case Replaces::Nothing:
            break;
    }
    return std::nullopt;
}

bool is_link_action(WebKitContextMenuAction action) {
    return action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK ||
           action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW ||
           action == WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK ||
           action == WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD;
}

// Each entry's action is named after its place in the edit: where a menu's actions are kept in
// one group by name, a second action of the same name would take the first one's place.
WebKitContextMenuItem* program_item(std::size_t index, const LinkMenuEdit& edit,
                                    const std::string& link) {
    const LinkMenuEntry& entry = edit.entries[index];
    std::string name = "program-link-entry-" + std::to_string(index);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, Choice* choice) {
            if (choice->chosen) {
                choice->chosen(choice->id, choice->link);
            }
        }),
        new Choice{edit.chosen, entry.id, link},
        +[](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags(0));
    WebKitContextMenuItem* item =
        webkit_context_menu_item_new_from_gaction(G_ACTION(action), entry.text.c_str(), nullptr);
    g_object_unref(action);
    return item;
}

// The address the engine's entry would save, or empty for entries that save nothing.
std::string saved_address(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
    const char* address = nullptr;
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            address = webkit_hit_test_result_get_link_uri(hit);
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            address = webkit_hit_test_result_get_image_uri(hit);
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            address = webkit_hit_test_result_get_media_uri(hit);
            break;
        default:
            break;
    }
    return address ? address : "";
}

struct Saving {
    std::function<void(const std::string&)> saving;
    std::string url;
};

void watch_saving(WebKitContextMenuItem* item, const LinkMenuEdit& edit, std::string url) {
    GAction* action = webkit_context_menu_item_get_gaction(item);
    if (!action || !edit.saving) {
        return;
    }
    g_signal_connect_data(
        action, "activate",
        G_CALLBACK(+[](GAction*, GVariant*, Saving* saving) { saving->saving(saving->url); }),
        new Saving{edit.saving, std::move(url)},
        +[](gpointer data, GClosure*) { delete static_cast<Saving*>(data); }, GConnectFlags(0));
}

}  // namespace

void edit_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit,
                       const LinkMenuEdit& edit) {
    const char* uri = webkit_hit_test_result_context_is_link(hit)
                          ? webkit_hit_test_result_get_link_uri(hit)
                          : nullptr;
    std::string link = uri ? uri : "";

    // Walk a copy of the list: replacing changes the menu's own.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    gint position = 0;
    gint after_link = -1;
    std::vector<bool> placed(edit.entries.size(), false);
    for (GList* each = items; each; each = each->next, ++position) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
        WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        bool replaced = false;
        for (std::size_t i = 0; i < edit.entries.size() && !link.empty(); ++i) {
            if (!placed[i] && replaced_action(edit.entries[i].replaces) == action) {
                webkit_context_menu_insert(menu, program_item(i, edit, link), position);
                webkit_context_menu_remove(menu, item);
                placed[i] = true;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            if (std::string saved = saved_address(action, hit); !saved.empty()) {
                watch_saving(item, edit, std::move(saved));
            }
        }
        if (is_link_action(action)) {
            after_link = position + 1;
        }
    }
    g_list_free(items);

    if (link.empty()) {
        return;
    }
    for (std::size_t i = 0; i < edit.entries.size(); ++i) {
        // Also an entry whose engine entry this menu lacks: the link still gets it.
        if (placed[i]) {
            continue;
        }
        WebKitContextMenuItem* item = program_item(i, edit, link);
        if (after_link < 0) {
            webkit_context_menu_append(menu, item);
        } else {
            webkit_context_menu_insert(menu, item, after_link++);
        }
    }
}

}  // namespace framework::gtk
