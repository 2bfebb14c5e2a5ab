#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// True when text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends text with every ill-formed UTF-8 sequence replaced by U+FFFD, the way the Encoding
// Standard's UTF-8 decoder replaces them (one replacement per maximal ill-formed subpart).
void append_repaired_utf8(std::string& out, std::string_view text);

}  // namespace url::detail
