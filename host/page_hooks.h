#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "framework/web_view.h"

namespace host {

// Runs in every page of a page view: a right click that no page script cancelled, made with
// nothing selected and outside links, media, form fields and editable content, asks the shell for
// its page menu by navigating to the menu scheme.
extern const char* const kContextMenuScript;

// Installs the navigation filter, the new-window handler, the page-load reporter and the title
// reporter of the page view of a tab.
void install_page_hooks(framework::App& app, std::uint32_t id, framework::WebViewConfig& config);

// A hovered link as the status bar shows it: a data address can run to megabytes, and only its
// start fits on the screen.
constexpr std::size_t kHoveredTextMax = 2048;
std::string hovered_text(std::string_view link);

}  // namespace host
