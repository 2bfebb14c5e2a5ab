#pragma once

#include <nlohmann/json.hpp>

namespace framework {

// Keys keep their insertion order, so records reach scripts with their keys in the documented
// order.
using Json = nlohmann::ordered_json;

}  // namespace framework
