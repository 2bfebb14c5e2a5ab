#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url_tool {

// Reads a line holding one JSON string (white space around it allowed) into UTF-8. Lone
// surrogate escapes and ill-formed UTF-8 become U+FFFD, as a script's URL API would see them.
// Returns nullopt when the line is not a JSON string.
std::optional<std::string> read_json_string(std::string_view line);

}  // namespace url_tool
