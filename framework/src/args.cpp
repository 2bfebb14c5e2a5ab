/*
 * Parses a call's text into a command name and JSON arguments, then reads single arguments out of
 * them by key. read_call comes first; the readers share find for the lookup and missing and wrong
 * for the messages. A JSON null counts as an absent argument: the required readers fail on it, the
 * optional ones return an empty value. A value of the wrong type is a failure in both.
 */
#include "framework/args.h"

#include <cmath>
#include <limits>

namespace framework::args {
namespace {

Error missing(const char* key) {
    return fail(std::string("Missing argument \"") + key + "\".");
}

Error wrong(const char* key, const char* expected) {
    return fail(std::string("Invalid argument \"") + key + "\": expected " + expected + ".");
}

// The pointer leads into args, so it holds only while args lives unchanged. Arguments that are no
// object count as having no keys; a key set to null is still returned, and the readers test for
// that.
const Json* find(const Json& args, const char* key) {
    if (!args.is_object()) {
        return nullptr;
    }
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

Result<std::uint32_t> as_u32(const Json& value, const char* key) {
    constexpr const char* expected = "an unsigned 32-bit integer";
    // Tested before is_number_integer, which is also true for unsigned values; reading a huge
    // unsigned number as signed could wrap it below zero.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > std::numeric_limits<std::uint32_t>::max()) {
            return wrong(key, expected);
        }
        return static_cast<std::uint32_t>(number);
    }
    if (value.is_number_integer()) {
        // The reader stores "-0" and values built in code as signed integers.
        auto number = value.get<std::int64_t>();
        if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) {
            return wrong(key, expected);
        }
        return static_cast<std::uint32_t>(number);
    }
    if (value.is_number_float()) {
        // Scripts send whole numbers such as 3.0 as floats at times; fractions are refused.
        double number = value.get<double>();
        // Accepts 3.0 as 3 and refuses 3.5, -1.0 and 4294967296.0. The range has to be checked
        // before the cast, because converting a double that does not fit the integer is undefined.
        if (!std::isfinite(number) || number < 0 || std::floor(number) != number ||
            number > std::numeric_limits<std::uint32_t>::max()) {
            return wrong(key, expected);
        }
        return static_cast<std::uint32_t>(number);
    }
    return wrong(key, expected);
}

}  // namespace

Result<Call> read_call(std::string_view command, std::string_view args_text) {
    if (command.empty()) {
        return fail("Malformed call: the command name is empty.");
    }
    if (command.find('\0') != std::string_view::npos) {
        return fail("Malformed call: the command name holds a NUL character.");
    }
    bool too_deep = false;
    // The callback's depth counts the values around the one starting; what it refuses is
    // skipped unbuilt.
    Json args = Json::parse(
        args_text,
        [&too_deep](int depth, Json::parse_event_t event, Json&) {
            // With a limit of 2, [[1]] would pass, as its arrays start at depths 0 and 1, and
            // [[[1]]] would be refused at depth 2.
            if ((event == Json::parse_event_t::object_start ||
                 event == Json::parse_event_t::array_start) &&
                depth >= kMaxDepth) {
                too_deep = true;
                return false;
            }
            return true;
        },
        false);
    // Checked first, so text that is both too deep and malformed reports the depth. Malformed text
    // does not throw, as the last argument of parse turns exceptions off; it comes back discarded,
    // and so does an empty text.
    if (too_deep) {
        return fail("Malformed call: the arguments nest deeper than " + std::to_string(kMaxDepth) +
                    " levels.");
    }
    if (args.is_discarded()) {
        return fail("Malformed call: the arguments are not JSON.");
    }
    return Call{std::string(command), std::move(args)};
}

Result<bool> read_bool(const Json& args, const char* key) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) {
        return missing(key);
    }
    if (!value->is_boolean()) {
        return wrong(key, "true or false");
    }
    return value->get<bool>();
}

Result<std::uint32_t> read_u32(const Json& args, const char* key) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) {
        return missing(key);
    }
    return as_u32(*value, key);
}

// Only absence or null gives an empty optional. A value that is present but out of range fails, so
// a caller's mistake is not taken for a default.
Result<std::optional<std::uint32_t>> read_optional_u32(const Json& args, const char* key) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) {
        return std::optional<std::uint32_t>();
    }
    auto number = as_u32(*value, key);
    if (!number) {
        return fail(number.error());
    }
    return std::optional<std::uint32_t>(*number);
}

Result<std::string> read_string(const Json& args, const char* key) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) {
        return missing(key);
    }
    if (!value->is_string()) {
        return wrong(key, "a string");
    }
    return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(const Json& args, const char* key) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) {
        return std::optional<std::string>();
    }
    if (!value->is_string()) {
        return wrong(key, "a string or null");
    }
    return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<double>> read_optional_number(const Json& args, const char* key) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) {
        return std::optional<double>();
    }
    if (!value->is_number()) {
        return wrong(key, "a number or null");
    }
    return std::optional<double>(value->get<double>());
}

// Both forms give the same result: [10, 20, 300, 200] equals {"x": 10, "y": 20, "width": 300,
// "height": 200}. Just the types and the count are checked, so negative sizes pass on to the
// caller.
Result<Rect> read_rect(const Json& args, const char* key) {
    constexpr const char* expected =
        "an object with the numbers x, y, width and height, or an array of four numbers";
    const Json* value = find(args, key);
    if (!value || value->is_null()) {
        return missing(key);
    }
    double parts[4];
    if (value->is_array()) {
        if (value->size() != 4) {
            return wrong(key, expected);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(*value)[i].is_number()) {
                return wrong(key, expected);
            }
            parts[i] = (*value)[i].get<double>();
        }
    } else if (value->is_object()) {
        const char* names[] = {"x", "y", "width", "height"};
        for (std::size_t i = 0; i < 4; ++i) {
            auto it = value->find(names[i]);
            if (it == value->end() || !it->is_number()) {
                return wrong(key, expected);
            }
            parts[i] = it->get<double>();
        }
    } else {
        return wrong(key, expected);
    }
    return Rect{parts[0], parts[1], parts[2], parts[3]};
}

// Compares the whole text, case included. With the choices "light" and "dark" for the key "mode",
// the text "Dark" fails with: Invalid argument "mode": expected one of "light", "dark".
Result<std::string> read_choice(const Json& args, const char* key,
                                std::initializer_list<const char*> choices) {
    auto text = read_string(args, key);
    if (!text) {
        return text;
    }
    for (const char* choice : choices) {
        if (*text == choice) {
            return text;
        }
    }
    std::string expected = "one of";
    const char* separator = " ";
    for (const char* choice : choices) {
        expected += separator;
        expected += '"';
        expected += choice;
        expected += '"';
        separator = ", ";
    }
    return wrong(key, expected.c_str());
}

}  // namespace framework::args
