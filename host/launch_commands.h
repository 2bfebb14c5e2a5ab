#pragma once

#include <optional>
#include <string>

#include "framework/commands.h"

namespace host {

// take_launch_address: the web address the program was started with, answered once; null after
// that, and when there was none. The host keeps no tabs: the shell asks once it has started and
// opens it.
void add_launch_commands(framework::CommandHandler& handler, std::optional<std::string> address);

}  // namespace host
