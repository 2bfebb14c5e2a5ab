#pragma once

#include "framework/commands.h"

namespace host {

// focus_page {id}: gives the keyboard focus to the shown page view of a tab.
void add_focus_commands(framework::CommandHandler& handler);

}  // namespace host
