// The strict argument reader: what each reader accepts and the texts of its refusals.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/args.h"

#include <gtest/gtest.h>

namespace host_test {
namespace {

using framework::Json;
namespace args = framework::args;

constexpr const char* kNotU32 = "Invalid argument \"n\": expected an unsigned 32-bit integer.";

TEST(ArgumentReader, ReadsUnsigned32BitIntegers) {
    struct Case {
        const char* json;  // the value of "n" as a script would send it
        long long value;   // -1 when refused
    };
    const Case cases[] = {
        {"0", 0},
        {"-0", 0},
        {"7", 7},
        {"7.0", 7},
        {"4294967295", 4294967295},
        {"4294967295.0", 4294967295},
        {"4294967296", -1},
        {"18446744073709551615", -1},
        {"1e300", -1},
        {"-1", -1},
        {"-1.0", -1},
        {"-9223372036854775808", -1},
        {"0.5", -1},
        {"1e-300", -1},
        {"\"1\"", -1},
        {"true", -1},
        {"[1]", -1},
        {"{}", -1},
    };
    for (const Case& c : cases) {
        Json message = Json::parse(std::string("{\"n\":") + c.json + "}");
        auto number = args::read_u32(message, "n");
        if (c.value < 0) {
            ASSERT_FALSE(number.ok()) << c.json;
            EXPECT_EQ(number.error(), kNotU32) << c.json;
        } else {
            ASSERT_TRUE(number.ok()) << c.json << ": " << number.error();
            EXPECT_EQ(*number, c.value) << c.json;
        }
    }
    // Values built in code are signed integers; those in range count as well.
    EXPECT_EQ(*args::read_u32(Json{{"n", 12}}, "n"), 12u);
    EXPECT_FALSE(args::read_u32(Json{{"n", -12}}, "n").ok());
    EXPECT_FALSE(args::read_u32(Json{{"n", std::numeric_limits<double>::quiet_NaN()}}, "n").ok());
    EXPECT_FALSE(args::read_u32(Json{{"n", std::numeric_limits<double>::infinity()}}, "n").ok());
}

TEST(ArgumentReader, RequiredKeysMustBePresentAndNotNull) {
    const Json absent = Json::object();
    const Json null = {{"n", nullptr}};
    for (const Json& message : {absent, null, Json(nullptr), Json::array({1}), Json("n")}) {
        EXPECT_EQ(args::read_u32(message, "n").error(), "Missing argument \"n\".");
        EXPECT_EQ(args::read_string(message, "n").error(), "Missing argument \"n\".");
        EXPECT_EQ(args::read_bool(message, "n").error(), "Missing argument \"n\".");
        EXPECT_EQ(args::read_rect(message, "n").error(), "Missing argument \"n\".");
        EXPECT_EQ(args::read_choice(message, "n", {"a"}).error(), "Missing argument \"n\".");
        // Optional keys may be absent or null.
        EXPECT_FALSE(args::read_optional_u32(message, "n")->has_value());
        EXPECT_FALSE(args::read_optional_string(message, "n")->has_value());
        EXPECT_FALSE(args::read_optional_number(message, "n")->has_value());
    }
}

TEST(ArgumentReader, OptionalValuesKeepTheirTypes) {
    EXPECT_EQ(args::read_optional_u32(Json{{"n", 3}}, "n")->value(), 3u);
    EXPECT_EQ(args::read_optional_u32(Json{{"n", 0.5}}, "n").error(), kNotU32);
    EXPECT_EQ(args::read_optional_string(Json{{"n", ""}}, "n")->value(), "");
    EXPECT_EQ(args::read_optional_string(Json{{"n", 1}}, "n").error(),
              "Invalid argument \"n\": expected a string or null.");
    EXPECT_EQ(args::read_optional_number(Json{{"n", 2}}, "n")->value(), 2.0);
    EXPECT_EQ(args::read_optional_number(Json{{"n", -0.25}}, "n")->value(), -0.25);
    EXPECT_EQ(args::read_optional_number(Json{{"n", "2"}}, "n").error(),
              "Invalid argument \"n\": expected a number or null.");
    EXPECT_EQ(args::read_optional_number(Json{{"n", false}}, "n").error(),
              "Invalid argument \"n\": expected a number or null.");
    EXPECT_EQ(args::read_string(Json{{"n", Json::array()}}, "n").error(),
              "Invalid argument \"n\": expected a string.");
    // Only JSON's own true and false: a page's "false" or 0 would read as a yes elsewhere.
    EXPECT_FALSE(*args::read_bool(Json{{"n", false}}, "n"));
    for (const Json& value : {Json("false"), Json(0), Json(1)}) {
        EXPECT_EQ(args::read_bool(Json{{"n", value}}, "n").error(),
                  "Invalid argument \"n\": expected true or false.");
    }
}

TEST(ArgumentReader, ReadsRectanglesAsObjectsOrFourNumbers) {
    constexpr const char* kNotRect =
        "Invalid argument \"n\": expected an object with the numbers x, y, width and height, or "
        "an array of four numbers.";
    struct Case {
        const char* json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"x":1,"y":2,"width":3,"height":4})", true},
        {R"({"height":4,"width":3,"y":2,"x":1,"extra":"ignored"})", true},
        {R"([1,2,3,4])", true},
        {R"([1.0,2,3.0,4])", true},
        {R"([1,2,3])", false},
        {R"([1,2,3,4,5])", false},
        {R"([1,2,3,null])", false},
        {R"([[1],2,3,4])", false},
        {R"({"x":1,"y":2,"width":3})", false},
        {R"({"x":1,"y":2,"width":3,"height":"4"})", false},
        {R"({"x":1,"y":2,"width":3,"height":null})", false},
        {R"("1,2,3,4")", false},
        {R"(4)", false},
    };
    for (const Case& c : cases) {
        auto rect = args::read_rect(Json::parse(std::string("{\"n\":") + c.json + "}"), "n");
        if (!c.ok) {
            ASSERT_FALSE(rect.ok()) << c.json;
            EXPECT_EQ(rect.error(), kNotRect) << c.json;
            continue;
        }
        ASSERT_TRUE(rect.ok()) << c.json << ": " << rect.error();
        EXPECT_EQ(rect->x, 1);
        EXPECT_EQ(rect->y, 2);
        EXPECT_EQ(rect->width, 3);
        EXPECT_EQ(rect->height, 4);
    }
}

TEST(ArgumentReader, ReadsOneOfTheGivenChoicesExactly) {
    const std::vector<const char*> names = {"load", "back",  "forward", "reload",
                                            "stop", "print", "zoom"};
    for (const char* name : names) {
        auto choice = args::read_choice(
            Json{{"n", name}}, "n", {"load", "back", "forward", "reload", "stop", "print", "zoom"});
        ASSERT_TRUE(choice.ok()) << name;
        EXPECT_EQ(*choice, name);
    }
    for (const Json& value : {Json("Load"), Json("load "), Json(""), Json("open")}) {
        EXPECT_EQ(args::read_choice(Json{{"n", value}}, "n", {"load", "back"}).error(),
                  "Invalid argument \"n\": expected one of \"load\", \"back\".")
            << value.dump();
    }
    EXPECT_EQ(args::read_choice(Json{{"n", 1}}, "n", {"load"}).error(),
              "Invalid argument \"n\": expected a string.");
}

std::string nested(int levels, const std::string& inner = "") {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += i % 2 ? "{\"k\":" : "[";
    }
    text += inner.empty() ? "1" : inner;
    for (int i = levels - 1; i >= 0; --i) {
        text += i % 2 ? "}" : "]";
    }
    return text;
}

TEST(CallReader, ReadsCallsAndRefusesMalformedOnes) {
    using namespace std::string_view_literals;
    const std::string too_deep = "Malformed call: the arguments nest deeper than 64 levels.";
    struct Case {
        std::string_view command;
        std::string args;
        std::string refusal;  // empty when read
    };
    const Case cases[] = {
        {"page_state", "{\"id\":1}", ""},
        {"page_state", nested(64), ""},
        {"page_state", nested(65), too_deep},
        // Deep inside an object that is itself fine, and far deeper than any stack would take.
        {"page_state", "{\"id\":1,\"x\":" + nested(70) + "}", too_deep},
        {"page_state", std::string(100000, '[') + std::string(100000, ']'), too_deep},
        {"page_state", nested(65, "\"[[[\""), too_deep},
        // Brackets inside strings are no nesting.
        {"page_state", "[\"" + std::string(1000, '[') + "\"]", ""},
        {"page_state", "{", "Malformed call: the arguments are not JSON."},
        {"page_state", "", "Malformed call: the arguments are not JSON."},
        {"", "{}", "Malformed call: the command name is empty."},
        {"open_page\0x"sv, "{}", "Malformed call: the command name holds a NUL character."},
        {"\0"sv, "{}", "Malformed call: the command name holds a NUL character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.substr(0, 80));
        auto call = args::read_call(c.command, c.args);
        if (c.refusal.empty()) {
            ASSERT_TRUE(call.ok()) << call.error();
            EXPECT_EQ(call->command, c.command);
            EXPECT_EQ(call->args, Json::parse(c.args));
        } else {
            ASSERT_FALSE(call.ok());
            EXPECT_EQ(call.error(), c.refusal);
        }
    }
}

}  // namespace
}  // namespace host_test
