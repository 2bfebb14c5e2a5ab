// The sites' icons: what a page view's icon hook sends, and what page_icon answers.

#include <optional>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace host_test {
namespace {

using Lines = std::vector<std::string>;

// The bytes need not form a real image: the tests only compare their base64 text, and the 16 by 16
// size appears in no expected line.
framework::Snapshot png(std::string bytes) {
    return framework::Snapshot{"image/png", std::move(bytes), {16, 16}};
}

class Icons : public BrowserTest {
protected:
    // The listener is registered before any icon hook runs, so the expected lines begin with the
    // first icon. The id 7 given here comes back in each event.
    void SetUp() override {
        BrowserTest::SetUp();
        ASSERT_TRUE(call("event.listen", {{"event", "browser:icon"}}).ok());
        view = open(7, "https://example.com/a");
        ASSERT_NE(view, nullptr);
    }

    FakeWebView* view = nullptr;
};

TEST_F(Icons, APageViewsIconReachesTheShellAsAPngDataAddressWithItsPage) {
    view->config().icon_changed(png("\x89PNG"));
    // A page without an icon is still told, as a JSON null.
    view->config().icon_changed(std::nullopt);
    // An address that is no web address is not told.
    view->set_url("about:blank");
    // The event is still sent here, with a null url in place of the address. Five bytes leave a
    // last group of two, hence the single "=" in "YWJjZGU=".
    view->config().icon_changed(png("abcde"));
    EXPECT_EQ(
        delivered(),
        (Lines{
            R"(shell browser:icon {"id":7,"url":"https://example.com/a","icon":"data:image/png;base64,iVBORw=="})",
            R"(shell browser:icon {"id":7,"url":"https://example.com/a","icon":null})",
            R"(shell browser:icon {"id":7,"url":null,"icon":"data:image/png;base64,YWJjZGU="})"}));
}

struct IconCase {
    const char* name;
    Json args;
    const char* caller;
    // The answer, or the refusal when it starts with "!".
    Json expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IconCase. A failing row is then shown by its name.
void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.name;
}

class PageIcon : public BrowserTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(PageIcon, AnswersTheProfilesIconOrNullAndRefusesBadCalls) {
    start(wide_grant_config());
    backend().site_icons["https://example.com/kept"] = png("kept");
    const IconCase& c = GetParam();
    auto result = call("page_icon", c.args, c.caller);
    // The type is checked first because reading a JSON null as a string would throw. The "unknown"
    // row expects null, so it takes the other branch and compares the answer itself.
    if (c.expected.is_string() && c.expected.get<std::string>().starts_with("!")) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ("!" + result.error(), c.expected.get<std::string>());
    } else {
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(*result, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageIcon,
    ::testing::Values(
        IconCase{"kept",
                 {{"url", "https://example.com/kept"}},
                 "shell",
                 "data:image/png;base64,a2VwdA=="},
        // Looked up as the address parser writes it.
        IconCase{"normalised",
                 {{"url", "HTTPS://Example.COM/kept"}},
                 "shell",
                 "data:image/png;base64,a2VwdA=="},
        IconCase{"unknown", {{"url", "https://example.com/other"}}, "shell", nullptr},
        IconCase{"no web address",
                 {{"url", "file:///etc/passwd"}},
                 "shell",
                 "!Enter a valid HTTP or HTTPS address."},
        IconCase{"missing url", Json::object(), "shell", "!Missing argument \"url\"."},
        IconCase{
            "not text", {{"url", 3}}, "shell", "!Invalid argument \"url\": expected a string."},
        IconCase{"another caller",
                 {{"url", "https://example.com/kept"}},
                 "page-1",
                 "!This command is available to browser controls only."}));

}  // namespace
}  // namespace host_test
