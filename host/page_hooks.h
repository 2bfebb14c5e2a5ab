#pragma once

#include <cstdint>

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

}  // namespace host
