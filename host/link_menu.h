#pragma once

#include <cstdint>

#include "framework/app.h"
#include "framework/web_view.h"

namespace host {

// The browser's entries in the engine's context menu of a link ("Save target as…", "Open link in
// new tab"), and what choosing each does in the tab.
void install_link_menu(framework::App& app, std::uint32_t tab, framework::WebViewConfig& config);

}  // namespace host
