/*
 * Picks the web address out of the program's arguments.
 */
#include "command_line.h"

#include "web_address.h"

namespace host {

const char* const kIgnoredArguments =
    "tavrolin-browser: takes one http or https address; other arguments are ignored.";

CommandLine read_command_line(std::span<const char* const> args) {
    CommandLine line;
    for (const char* arg : args) {
        // Once an address is found, later ones count as ignored, as does a null argument: two
        // addresses give the first and ignored_some true.
        std::optional<std::string> address = arg && !line.address ? web_address(arg) : std::nullopt;
        if (address) {
            line.address = std::move(address);
        } else {
            line.ignored_some = true;
        }
    }
    return line;
}

}  // namespace host
