#pragma once

#include <string>

#include "framework/app.h"
#include "framework/commands.h"

namespace host {

// The five commands through which the shell drives page views: open_page, navigate_page,
// page_state, present_page and close_page.
framework::CommandHandler page_commands();

// The application-wide page-load hook: a load that starts in the shell web view destroys every
// page view, since the new document knows none of them.
void on_page_load(framework::App& app, const std::string& label, framework::LoadEvent event);

}  // namespace host
