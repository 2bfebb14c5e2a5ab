#pragma once

#include "framework/commands.h"

namespace host {

// page_icon {url}: the icon the profile keeps for a page's address, as a data address of a PNG,
// or null when it keeps none; for the chrome's favorites.
void add_icon_commands(framework::CommandHandler& handler);

}  // namespace host
