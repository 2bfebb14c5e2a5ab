// The page view hooks: what reaches the shell, and when.

#include <string>
#include <thread>
#include <vector>

#include "browser_fixture.h"
#include "page_hooks.h"

namespace host_test {
namespace {

using Lines = std::vector<std::string>;

class PageHooks : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        listen_to_host_events();
        view = open(7);
        ASSERT_NE(view, nullptr);
    }
    const framework::WebViewConfig& hooks() { return view->config(); }
    // The address a view's own context-menu script goes to, token and all.
    static std::string menu_address(FakeWebView* page) {
        const std::string& script = page->config().main_frame_script;
        auto at = script.find("tavrolin-menu:open?");
        return at == std::string::npos ? std::string()
                                       : script.substr(at, script.find('"', at) - at);
    }
    // The user right-clicks the shown page, which then asks for its menu.
    static bool right_click(FakeWebView* page) {
        (void)page->show();
        page->gesture(framework::Gesture::RightPress);
        return page->config().navigation_filter(menu_address(page));
    }

    FakeWebView* view = nullptr;
};

struct FilterCase {
    const char* url;
    bool allowed;
    bool menu;  // sends browser:context
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.url;
}

class NavigationFilter : public PageHooks, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(NavigationFilter, AllowsWebAddressesAndTurnsTheMenuSchemeIntoAnEvent) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(hooks().navigation_filter(c.url), c.allowed);
    EXPECT_EQ(delivered(), c.menu ? Lines{"shell browser:context 7"} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(Table, NavigationFilter,
                         // Without the view's token and a press, the menu address is no menu.
                         ::testing::Values(FilterCase{"tavrolin-menu:open", false, false},
                                           FilterCase{"tavrolin-menu:anything", false, false},
                                           FilterCase{"TAVROLIN-MENU:open", false, false},
                                           FilterCase{"https://example.com/", true, false},
                                           FilterCase{"http://127.0.0.1:8000/x?y", true, false},
                                           FilterCase{"mailto:someone@example.com", false, false},
                                           FilterCase{"file:///etc/passwd", false, false},
                                           FilterCase{"data:text/html,hi", false, false},
                                           FilterCase{"about:blank", false, false},
                                           FilterCase{"javascript:alert(1)", false, false},
                                           FilterCase{"ftp://example.com/", false, false},
                                           FilterCase{"https://user:pw@example.com/", false, false},
                                           FilterCase{"tavrolin-menu-x:open", false, false},
                                           FilterCase{"", false, false},
                                           FilterCase{"http://", false, false}));

TEST_F(PageHooks, ContextMenuComesForTheViewsOwnTokenOncePerRightPressInTheShownPage) {
    const std::string address = menu_address(view);
    ASSERT_EQ(address.size(), std::string("tavrolin-menu:open?").size() + 32) << address;
    FakeWebView* other = open(8);
    EXPECT_NE(menu_address(other), address) << "two views share a token";
    (void)view->show();
    // No press, another press than the right one, another view's token, a hidden view.
    EXPECT_FALSE(hooks().navigation_filter(address));
    view->gesture(framework::Gesture::Input);
    EXPECT_FALSE(hooks().navigation_filter(address));
    view->gesture(framework::Gesture::RightPress);
    EXPECT_FALSE(hooks().navigation_filter(menu_address(other)));
    view->gesture(framework::Gesture::RightPress);
    (void)view->hide();
    EXPECT_FALSE(hooks().navigation_filter(address));
    EXPECT_EQ(delivered(), Lines{});
    // A right press lets one ask through, and only one.
    EXPECT_FALSE(right_click(view));
    EXPECT_FALSE(hooks().navigation_filter(address));
    EXPECT_EQ(delivered(), Lines{"shell browser:context 7"});
    // The script goes to the address only for a right click the user made.
    EXPECT_NE(view->config().main_frame_script.find("event.isTrusted"), std::string::npos);
}

TEST_F(PageHooks, NewWindowsAreNeverOpenedAndWebAddressesGoToTheShell) {
    (void)view->show();
    for (const char* target : {"HTTPS://Example.com", "about:blank", "javascript:open()",
                               "http://user@example.com/", "http://127.0.0.1:8000/popup#x"}) {
        view->gesture(framework::Gesture::Input);
        hooks().new_window(target);
    }
    EXPECT_EQ(delivered(), (Lines{R"(shell browser:open "https://example.com/")",
                                  R"(shell browser:open "http://127.0.0.1:8000/popup#x")"}));
    EXPECT_EQ(page_labels(), Lines{"page-7"});
}

// One new tab per gesture in the shown page, and twenty a minute from all pages together.
TEST_F(PageHooks, NewTabsNeedAGestureEachAndStayWithinTheBudget) {
    FakeWebView* other = open(8);
    hooks().new_window("https://example.com/hidden");
    (void)view->show();
    hooks().new_window("https://example.com/no-gesture");
    view->gesture(framework::Gesture::Input);
    hooks().new_window("https://example.com/first");
    hooks().new_window("https://example.com/second");
    // A gesture in one view opens nothing for another.
    view->gesture(framework::Gesture::Input);
    other->config().new_window("https://example.com/other");
    EXPECT_EQ(delivered(), Lines{R"(shell browser:open "https://example.com/first")"});

    host::PopupBudget budget;
    auto start = host::PopupBudget::Clock::now();
    for (std::size_t i = 0; i < host::PopupBudget::kPerMinute; ++i) {
        EXPECT_TRUE(budget.take(start + std::chrono::seconds(i))) << i;
    }
    EXPECT_FALSE(budget.take(start + std::chrono::seconds(59)));
    // A minute after the first, room for one more.
    EXPECT_TRUE(budget.take(start + std::chrono::seconds(60)));
    EXPECT_FALSE(budget.take(start + std::chrono::seconds(60)));
}

// A refusal names the site of the page that asked, and a site the user allowed opens tabs without
// a gesture until the chrome takes that back.
TEST_F(PageHooks, RefusedPopUpsNameTheOpenersSiteWhichTheUserMayAllow) {
    ASSERT_TRUE(call("event.listen", {{"event", "browser:popup-blocked"}}).ok());
    FakeWebView* other = open(8, "http://127.0.0.1:8000/list");
    (void)view->show();
    hooks().new_window("https://ads.example/one");
    other->config().new_window("https://ads.example/two");
    Lines expected = {R"(shell browser:popup-blocked {"id":7,"site":"https://example.com"})",
                      R"(shell browser:popup-blocked {"id":8,"site":"http://127.0.0.1:8000"})"};
    EXPECT_EQ(delivered(), expected);

    ASSERT_EQ(refusal("allow_popups", {{"site", "https://example.com"}, {"allow", true}}), "");
    hooks().new_window("https://ads.example/three");
    (void)view->hide();
    hooks().new_window("https://ads.example/four");
    other->config().new_window("https://ads.example/five");
    expected.insert(expected.end(),
                    {R"(shell browser:open "https://ads.example/three")",
                     R"(shell browser:open "https://ads.example/four")",
                     R"(shell browser:popup-blocked {"id":8,"site":"http://127.0.0.1:8000"})"});
    EXPECT_EQ(delivered(), expected);

    ASSERT_EQ(refusal("allow_popups", {{"site", "https://example.com"}, {"allow", false}}), "");
    hooks().new_window("https://ads.example/six");
    expected.push_back(R"(shell browser:popup-blocked {"id":7,"site":"https://example.com"})");
    EXPECT_EQ(delivered(), expected);
}

// The minute's budget refuses as loudly as a missing gesture: the chrome's notice bar hears of it.
TEST_F(PageHooks, PopUpsBeyondTheMinutesBudgetAreReportedToo) {
    ASSERT_TRUE(call("event.listen", {{"event", "browser:popup-blocked"}}).ok());
    (void)view->show();
    Lines expected;
    for (std::size_t i = 0; i <= host::PopupBudget::kPerMinute; ++i) {
        view->gesture(framework::Gesture::Input);
        hooks().new_window("https://example.com/" + std::to_string(i));
        if (i < host::PopupBudget::kPerMinute) {
            expected.push_back(R"(shell browser:open "https://example.com/)" + std::to_string(i) +
                               "\"");
        }
    }
    expected.push_back(R"(shell browser:popup-blocked {"id":7,"site":"https://example.com"})");
    EXPECT_EQ(delivered(), expected);
}

TEST_F(PageHooks, PrintingNeedsAGestureInTheShownPageEachTime) {
    EXPECT_FALSE(hooks().print_request());
    (void)view->show();
    EXPECT_FALSE(hooks().print_request());
    view->gesture(framework::Gesture::Input);
    EXPECT_TRUE(hooks().print_request());
    // Once cancelled, a page that asks again is refused until the user does something again.
    EXPECT_FALSE(hooks().print_request());
    view->gesture(framework::Gesture::Input);
    (void)view->hide();
    EXPECT_FALSE(hooks().print_request());
}

TEST_F(PageHooks, LoadsAndTitlesReportPageRecordsWithTheirKeysInOrder) {
    hooks().page_load(framework::LoadEvent::Started, "HTTP://Example.com/a");
    hooks().page_load(framework::LoadEvent::Finished, "http://example.com/a");
    hooks().page_load(framework::LoadEvent::Started, "about:blank");
    hooks().page_load(framework::LoadEvent::Finished, "file:///tmp/x.html");
    hooks().title_changed("Example \"Domain\"");
    // Titles apply no address rule and pass empty texts on as they are.
    view->set_url("about:blank");
    hooks().title_changed("");
    EXPECT_EQ(
        delivered(),
        (Lines{
            R"(shell browser:page {"id":7,"url":"http://example.com/a","title":null,"loading":true})",
            R"(shell browser:page {"id":7,"url":"http://example.com/a","title":null,"loading":false})",
            R"(shell browser:page {"id":7,"url":null,"title":"Example \"Domain\"","loading":null})",
            R"(shell browser:page {"id":7,"url":null,"title":"","loading":null})"}));
}

TEST_F(PageHooks, AHoveredLinkReachesTheShellCutToWhatAStatusBarCanShow) {
    ASSERT_TRUE(call("event.listen", {{"event", "browser:hover"}}).ok());
    hooks().link_hovered("https://example.com/a?b");
    hooks().link_hovered("");
    // Two-byte characters across the cut: it falls before the one it would split.
    std::string long_link = "data:text/plain," + std::string(host::kHoveredTextMax, 'x');
    long_link.replace(host::kHoveredTextMax - 1, 2, "\u00e9");
    hooks().link_hovered(long_link);
    auto lines = delivered();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"(shell browser:hover {"id":7,"url":"https://example.com/a?b"})");
    EXPECT_EQ(lines[1], R"(shell browser:hover {"id":7,"url":""})");
    std::string cut = backend().events.back().payload["url"].get<std::string>();
    EXPECT_EQ(cut, long_link.substr(0, host::kHoveredTextMax - 1) + "\u2026");
}

TEST_F(PageHooks, EachPageViewReportsItsOwnTabId) {
    FakeWebView* other = open(4294967295u);
    other->config().title_changed("big");
    right_click(other);
    hooks().title_changed("seven");
    EXPECT_EQ(
        delivered(),
        (Lines{R"(shell browser:page {"id":4294967295,"url":null,"title":"big","loading":null})",
               "shell browser:context 4294967295",
               R"(shell browser:page {"id":7,"url":null,"title":"seven","loading":null})"}));
}

TEST_F(PageHooks, EventsReachOnlyTheEventsTheShellListensFor) {
    ASSERT_TRUE(call("event.unlisten", {{"event", "browser:page"}}));
    ASSERT_TRUE(call("event.unlisten", {{"event", "browser:open"}}));
    hooks().title_changed("unheard");
    view->gesture(framework::Gesture::Input);
    hooks().new_window("https://example.com/");
    right_click(view);
    EXPECT_EQ(delivered(), Lines{"shell browser:context 7"});

    // Nothing at all when the shell listens for nothing.
    start(host::app_config());
    FakeWebView* fresh = open(1);
    fresh->config().title_changed("t");
    right_click(fresh);
    port().notify_accelerator("reload");
    EXPECT_TRUE(delivered().empty());
}

TEST_F(PageHooks, EmissionFromAnotherThreadIsQueuedAndNeverWaits) {
    std::thread worker([this] { app().emit_to("shell", "browser:shortcut", "reload"); });
    worker.join();
    EXPECT_TRUE(delivered().empty());
    backend().pump_idle();
    EXPECT_EQ(delivered(), Lines{R"(shell browser:shortcut "reload")"});
}

TEST_F(PageHooks, EventsWithoutAShellWebViewAreDropped) {
    port().unregister_web_view("shell");
    hooks().title_changed("gone");
    EXPECT_TRUE(delivered().empty());
}

}  // namespace
}  // namespace host_test
