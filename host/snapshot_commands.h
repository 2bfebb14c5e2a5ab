#pragma once

#include "framework/commands.h"

namespace host {

// snapshot_page: a small picture of what a page view shows, for the chrome's overview of tabs.
void add_snapshot_commands(framework::CommandHandler& handler);

}  // namespace host
