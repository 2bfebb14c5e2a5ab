#pragma once

#include <optional>
#include <span>
#include <string>

namespace host {

// What the program makes of its arguments: the first that is an http or https address, to open in
// the first tab (as a desktop's "open link" passes it). Anything else is ignored, and said to be.
struct CommandLine {
    std::optional<std::string> address;
    bool ignored_some = false;
};

// args: the arguments after the program's name.
CommandLine read_command_line(std::span<const char* const> args);

// The line the program prints when it ignored arguments.
extern const char* const kIgnoredArguments;

}  // namespace host
