#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// The normalised serialisation of text that parses, without a base, as a web address.
std::optional<std::string> web_address(std::string_view text);

}  // namespace host
