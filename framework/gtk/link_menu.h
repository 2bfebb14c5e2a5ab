#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/web_view.h"

namespace framework::gtk {

// The engine's own context menu, edited before it shows: the program's entries for a link put in
// (in place of the engine's entries they replace, or after the link's entries), and the engine's
// entries that save a file made known before they run, so that their downloads count as the
// program's rather than the page's.
struct LinkMenuEdit {
    std::vector<LinkMenuEntry> entries;
    // One of the program's entries was chosen, for this link.
    std::function<void(const std::string& id, const std::string& link)> chosen;
    // One of the engine's entries that save an address is about to.
    std::function<void(const std::string& url)> saving;
};

void edit_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, const LinkMenuEdit& edit);

}  // namespace framework::gtk
