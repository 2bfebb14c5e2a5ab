#pragma once

#include <string>
#include <string_view>

namespace host {

// A picture the host made, as the chrome's images take it: "data:<type>;base64,…".
std::string data_address(std::string_view mime_type, std::string_view bytes);

}  // namespace host
