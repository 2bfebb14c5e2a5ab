/*
 * Adds the browser's entries to a page view's link menu and carries out the chosen one. A constant
 * table pairs each id and text with a function; the texts go into the view's configuration, along
 * with a hook that finds the function by id. Saving uses the tab's own view, while opening a tab
 * is left to the shell through an event.
 */
#include "link_menu.h"

#include <string>
#include <string_view>

#include "host_config.h"
#include "page_label.h"
#include "web_address.h"

namespace host {
namespace {

using Replaces = framework::LinkMenuEntry::Replaces;
using Chosen = void (*)(framework::App& app, std::uint32_t tab, const std::string& address);

struct LinkEntry {
    std::string_view id;
    std::string_view text;
    Replaces replaces;
    // Called with the link's address, once it is known to be a web address.
    Chosen chosen;
};

void save_target(framework::App& app, std::uint32_t tab, const std::string& address) {
    // Looked up when the entry is chosen: a tab without a view by then saves nothing.
    if (auto view = app.web_view(page_label(tab))) {
        (void)view->download(address);
    }
}

// Behind the current tab, as a middle-click opens it.
void open_in_new_tab(framework::App& app, std::uint32_t, const std::string& address) {
    framework::Json event = framework::Json::object();
    event["url"] = address;
    event["front"] = false;
    app.emit_to(kShellLabel, "browser:link", std::move(event));
}

// In menu order.
constexpr LinkEntry kEntries[] = {
    {"save-target", "Save target as\u2026", Replaces::SaveLink, save_target},
    {"open-in-new-tab", "Open link in new tab", Replaces::Nothing, open_in_new_tab},
};

}  // namespace

void install_link_menu(framework::App& app, std::uint32_t tab, framework::WebViewConfig& config) {
    for (const auto& entry : kEntries) {
        config.link_menu.push_back(framework::LinkMenuEntry{
            std::string(entry.id), std::string(entry.text), entry.replaces});
    }
    framework::App* application = &app;
    config.link_menu_chosen = [application, tab](const std::string& id, const std::string& link) {
        // A link that is not a web address, such as a mailto: one, stops here before any entry's
        // function runs.
        auto address = web_address(link);
        if (!address) {
            return;
        }
        for (const auto& entry : kEntries) {
            if (entry.id == id) {
                entry.chosen(*application, tab, *address);
            }
        }
    };
}

}  // namespace host
