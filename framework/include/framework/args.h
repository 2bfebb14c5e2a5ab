#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/geometry.h"
#include "framework/json.h"
#include "framework/result.h"

namespace framework::args {

// How deep a call's arguments may nest, the outermost value counting as one level. The shell's
// deepest arguments are three levels; far deeper ones only make every later copy and release of
// them recurse that deep.
constexpr int kMaxDepth = 64;

// One script-to-host call as it arrived: a command name and its arguments as JSON text.
struct Call {
    std::string command;
    Json args;
};

// Reads a call as a document sent it. An empty name or one holding a NUL character, arguments
// that are no JSON, and arguments nested deeper than kMaxDepth are refused; the last while
// parsing, before anything deep is built.
Result<Call> read_call(std::string_view command, std::string_view args_text);

// Strict readers for command arguments. A missing key or a value of the wrong type is refused
// with a text that names the key and what was expected.

Result<std::uint32_t> read_u32(const Json& args, const char* key);
Result<std::optional<std::uint32_t>> read_optional_u32(const Json& args, const char* key);
Result<std::string> read_string(const Json& args, const char* key);
Result<std::optional<std::string>> read_optional_string(const Json& args, const char* key);
Result<bool> read_bool(const Json& args, const char* key);
// NaN cannot travel in JSON; a number is any JSON integer or fraction.
Result<std::optional<double>> read_optional_number(const Json& args, const char* key);
// An object with "x", "y", "width", "height" or an array of exactly four numbers.
Result<Rect> read_rect(const Json& args, const char* key);
// One of the given names.
Result<std::string> read_choice(const Json& args, const char* key,
                                std::initializer_list<const char*> choices);

}  // namespace framework::args
