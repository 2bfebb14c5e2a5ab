#pragma once

#include <optional>
#include <string>

#include "framework/commands.h"

namespace host {

// take_launch_address: the web address the program was started with, answered once; null after
// that, and when there was none. The host keeps no tabs: the shell asks once it has started and
// opens it.
// first_window: whether no other process of the program runs over the same profile. The chrome
// keeps its tabs only then, so that a second window neither brings back the first one's tabs nor
// stores its own over them.
void add_launch_commands(framework::CommandHandler& handler, std::optional<std::string> address);

}  // namespace host
