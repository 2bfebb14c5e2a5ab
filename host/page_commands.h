#pragma once

#include "framework/commands.h"

namespace host {

// The five commands through which the shell drives page views: open_page, navigate_page,
// page_state, present_page and close_page.
framework::CommandHandler page_commands();

}  // namespace host
