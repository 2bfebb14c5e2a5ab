// The program's arguments: the address it opens in the first tab, and the command through which the
// chrome takes it once.

#include "command_line.h"

#include <optional>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace host_test {
namespace {

using host::read_command_line;

TEST(CommandLine, TakesTheFirstWebAddressAndSaysWhenItIgnoredAnything) {
    struct Case {
        std::vector<const char*> args;
        std::optional<std::string> address;
        bool ignored_some;
    };
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"https://example.com"}, "https://example.com/", false},
        {{"HTTP://Example.Org:80/a b"}, "http://example.org/a%20b", false},
        // What a desktop's "open link" passes for other schemes, and what a user may type.
        {{"ftp://example.com/"}, std::nullopt, true},
        {{"file:///etc/passwd"}, std::nullopt, true},
        {{"javascript:alert(1)"}, std::nullopt, true},
        {{"https://user:secret@example.com/"}, std::nullopt, true},
        {{"example.com"}, std::nullopt, true},
        {{""}, std::nullopt, true},
        {{"--help"}, std::nullopt, true},
        // An option before the address, and a second address after it, are ignored.
        {{"--new-window", "https://example.com/"}, "https://example.com/", true},
        {{"https://a.example/", "https://b.example/"}, "https://a.example/", true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char* arg : c.args) {
            shown += std::string(" [") + arg + "]";
        }
        auto line = read_command_line(c.args);
        EXPECT_EQ(line.address, c.address) << shown;
        EXPECT_EQ(line.ignored_some, c.ignored_some) << shown;
    }
}

class LaunchAddress : public BrowserTest {
protected:
    void SetUp() override { start(wide_grant_config(), "https://example.com/"); }
};

TEST_F(LaunchAddress, IsTheChromesOnceThenNull) {
    EXPECT_EQ(refusal("take_launch_address", Json::object(), "page-1"),
              "This command is available to browser controls only.");
    // A refused call leaves the address to the chrome.
    EXPECT_EQ(call("take_launch_address", Json::object()).value(), Json("https://example.com/"));
    // A chrome loaded again finds its tabs in its own storage: the address is not opened twice.
    EXPECT_EQ(call("take_launch_address", Json::object()).value(), Json(nullptr));
}

using NoLaunchAddress = BrowserTest;

TEST_F(NoLaunchAddress, TheCommandAnswersNull) {
    EXPECT_EQ(call("take_launch_address", Json::object()).value(), Json(nullptr));
}

class FirstWindow : public BrowserTest {
protected:
    void SetUp() override { start(wide_grant_config()); }
};

TEST_F(FirstWindow, IsTheBackEndsAnswerToTheChromeAlone) {
    EXPECT_EQ(refusal("first_window", Json::object(), "page-1"),
              "This command is available to browser controls only.");
    EXPECT_EQ(call("first_window", Json::object()).value(), Json(true));
}

}  // namespace
}  // namespace host_test
