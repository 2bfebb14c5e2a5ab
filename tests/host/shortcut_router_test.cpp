// The shortcut router: which activations reach the shell as browser:shortcut, and which move the
// focus to it first.

#include <string>
#include <vector>

#include "browser_fixture.h"
#include "host_config.h"

namespace host_test {
namespace {

using Lines = std::vector<std::string>;

class ShortcutRouter : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        listen_to_host_events();
        view = open(7);
        ASSERT_NE(view, nullptr);
    }

    FakeWebView* view = nullptr;
};

struct ActivationCase {
    const char* identifier;
    bool sent;
    bool focuses;
};

void PrintTo(const ActivationCase& c, std::ostream* out) {
    *out << '"' << c.identifier << '"';
}

class Activation : public ShortcutRouter, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, MapsTheSixActionNamesToShortcuts) {
    const ActivationCase& c = GetParam();
    port().notify_accelerator(c.identifier);
    EXPECT_EQ(
        delivered(),
        c.sent ? Lines{std::string("shell browser:shortcut \"") + c.identifier + "\""} : Lines{});
    EXPECT_EQ(shell()->focuses(), c.focuses ? 1 : 0);
    EXPECT_EQ(view->focuses(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Activation,
    ::testing::Values(
        ActivationCase{"new-tab", true, true}, ActivationCase{"address", true, true},
        ActivationCase{"close-tab", true, false}, ActivationCase{"reopen", true, false},
        ActivationCase{"bookmark", true, false}, ActivationCase{"reload", true, false},
        ActivationCase{"downloads", true, true}, ActivationCase{"print", false, false},
        ActivationCase{"42", false, false}, ActivationCase{"menu-1-0", false, false},
        ActivationCase{"New-Tab", false, false}, ActivationCase{"", false, false}));

TEST_F(ShortcutRouter, AFailingFocusStillSendsTheShortcut) {
    shell()->fail_with("focus", "cannot focus");
    port().notify_accelerator("address");
    EXPECT_EQ(delivered(), Lines{R"(shell browser:shortcut "address")"});
}

TEST_F(ShortcutRouter, ShortcutsWithoutAShellWebViewAreDropped) {
    port().unregister_web_view("shell");
    port().notify_accelerator("new-tab");
    EXPECT_TRUE(delivered().empty());
}

// The window keeps every browser key from the pages, so each one must lead somewhere.
TEST_F(ShortcutRouter, EveryKeyTheWindowTakesReachesTheShell) {
    const auto accelerators = host::app_config().accelerators;
    ASSERT_FALSE(accelerators.empty());
    for (const auto& accelerator : accelerators) {
        port().notify_accelerator(accelerator.identifier);
        ASSERT_FALSE(delivered().empty()) << accelerator.key;
        EXPECT_EQ(delivered().back(), "shell browser:shortcut \"" + accelerator.identifier + "\"")
            << accelerator.key;
    }
    EXPECT_EQ(delivered().size(), accelerators.size());
}

}  // namespace
}  // namespace host_test
