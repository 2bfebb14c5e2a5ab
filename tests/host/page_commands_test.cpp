// The five page view commands and the reload clean-up, on the in-memory back end.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "page_hooks.h"

namespace host_test {
namespace {

// The tests compare refusals for exact equality, so rewording one of these messages in the host
// breaks every table row that uses it. The first six are shared by several tests, and the
// closed-channel text is also one of the accepted outcomes when views are closed under running
// commands.
constexpr const char* kNotShell = "This command is available to browser controls only.";
constexpr const char* kTabClosed = "That tab is closed.";
constexpr const char* kMissingAddress = "Missing address.";
constexpr const char* kInvalidAddress = "Enter a valid HTTP or HTTPS address.";
constexpr const char* kInvalidZoom = "Invalid zoom.";
constexpr const char* kInvalidArea = "Invalid content area.";
constexpr const char* kChannelClosed = "channel closed";
constexpr const char* kBadId = "Invalid argument \"id\": expected an unsigned 32-bit integer.";

// The object form of a viewport; other rows use the array form, in the order x, y, width, height.
// All four values are well inside the accepted range, so a row that uses it can only be refused
// for some other reason.
const Json kViewport = {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}};

// One row of a table, shared by three test suites below. The braces of the arguments follow the
// JSON library's rule: a list made up only of pairs that start with a string becomes an object,
// and other lists become arrays, so {{"id", 1}} is an object and {0, 0, 1} an array.
struct Case {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* command;
    Json args;
    std::string expected;  // the refusal text, or "" for success
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. With it, a failing row is printed by its name instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

using PageCommands = BrowserTest;

// --- The caller check and the order of the checks ---

class FromOtherWebView : public BrowserTest, public ::testing::WithParamInterface<Case> {
protected:
    // The wide grant lets a call from a page view get as far as the command's own caller check.
    // Under the default configuration the grant answers first with a different text, as the test
    // after this table shows, and these rows would never reach that check. This replaces the base
    // set-up and does not call it.
    void SetUp() override { start(wide_grant_config()); }
};

// The rows fix where the caller check stands: after the arguments are read, but before the address
// check, the viewport check and the tab lookup. So a viewport with x = -1 sent from a page view
// gives the caller refusal and not the area one, while an id of -1 still gives the argument error.
TEST_P(FromOtherWebView, IsRefusedInTheOrderOfTheChecks) {
    open(1);
    const Case& c = GetParam();
    // The last argument names the calling web view. Where it is left out the call comes from
    // "shell", as the log test near the end shows.
    EXPECT_EQ(refusal(c.command, c.args, "page-1"), c.expected);
    // A refused call changes nothing.
    ASSERT_NE(page(1), nullptr);
    // Each check here rules out one command having run: a visible page would mean a present, a
    // second history entry a load, and a changed label list an open or a close.
    EXPECT_FALSE(page(1)->visible());
    EXPECT_EQ(page(1)->history().size(), 1u);
    EXPECT_EQ(page_labels(), std::vector<std::string>{"page-1"});
}

// Page 1 is open while these rows run and page 9 is not. The row for id 9 would answer that the
// tab is closed if the lookup came before the caller check.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromOtherWebView,
    ::testing::Values(
        Case{"open", "open_page", {{"id", 2}, {"url", "https://example.com/"}}, kNotShell},
        Case{
            "open_bad_address", "open_page", {{"id", 2}, {"url", "ftp://example.com/"}}, kNotShell},
        Case{"navigate",
             "navigate_page",
             {{"id", 1}, {"action", "load"}, {"url", "https://example.org/"}},
             kNotShell},
        Case{"navigate_closed", "navigate_page", {{"id", 9}, {"action", "reload"}}, kNotShell},
        Case{"state", "page_state", {{"id", 1}}, kNotShell},
        Case{"present", "present_page", {{"id", 1}, {"viewport", kViewport}}, kNotShell},
        Case{"present_bad_area",
             "present_page",
             {{"id", 1}, {"viewport", {-1, 0, 10, 10}}},
             kNotShell},
        Case{"close", "close_page", {{"id", 1}}, kNotShell},
        // The arguments are read before the caller is looked at.
        Case{"bad_id_first", "page_state", {{"id", -1}}, kBadId},
        Case{"bad_action_first",
             "navigate_page",
             {{"id", 1}, {"action", "jump"}},
             "Invalid argument \"action\": expected one of \"load\", \"back\", \"forward\", "
             "\"reload\", \"stop\", \"print\", \"zoom\"."}),
    [](const auto& info) { return std::string(info.param.name); });

// This one runs without the wide grant, so the refusal comes from the framework, and its text
// names both the command and the caller. The page view still being there shows that the body of
// the command did not run.
TEST_F(PageCommands, FromAPageViewTheGrantRefusesBeforeTheCommandRuns) {
    open(1);
    EXPECT_EQ(refusal("close_page", {{"id", 1}}, "page-1"),
              "The command \"close_page\" is not allowed for the web view \"page-1\".");
    EXPECT_NE(page(1), nullptr);
}

// --- Every failure of the table, for ids that were never opened or are open ---

class Refusals : public BrowserTest, public ::testing::WithParamInterface<Case> {};

// Two pages are open, page 1 hidden and page 2 shown, and id 7 is never opened. The calls come
// from the shell, so neither the grant nor the caller check stands in the way and each row reaches
// the check it is named after.
TEST_P(Refusals, AnswerTheirText) {
    open(1);
    open(2);
    // Showing page 2 first makes a wrongly accepted present_page visible twice over: presenting
    // page 1 would hide page 2 and show page 1.
    ASSERT_TRUE(call("present_page", {{"id", 2}, {"viewport", kViewport}}).ok());
    const Case& c = GetParam();
    // Together the rows pin the order inside a command: argument types, then the viewport's range,
    // then the tab lookup, then the action's own address or zoom. A zoom of 5 on closed id 7
    // therefore reports the closed tab, but a width of 40000 on the same id reports the area.
    EXPECT_EQ(refusal(c.command, c.args), c.expected);
    // Nothing moved: page 2 is still the one shown, page 1 kept its only address and zoom.
    EXPECT_FALSE(page(1)->visible());
    EXPECT_TRUE(page(2)->visible());
    EXPECT_EQ(page(1)->history(), std::vector<std::string>{"https://example.com/"});
    EXPECT_EQ(page(1)->zoom(), 1);
    // Several rows ask to open id 3 and others to close a page with a bad id, so either kind
    // slipping through would change this count.
    EXPECT_EQ(page_labels().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        // A closed id fails first, even when the action's own arguments are wrong as well.
        Case{"load_closed",
             "navigate_page",
             {{"id", 7}, {"action", "load"}, {"url", "https://example.org/"}},
             kTabClosed},
        Case{"load_closed_null_url",
             "navigate_page",
             {{"id", 7}, {"action", "load"}, {"url", nullptr}},
             kTabClosed},
        Case{"load_closed_bad_url",
             "navigate_page",
             {{"id", 7}, {"action", "load"}, {"url", "ftp://x/"}},
             kTabClosed},
        Case{"back_closed", "navigate_page", {{"id", 7}, {"action", "back"}}, kTabClosed},
        Case{"forward_closed", "navigate_page", {{"id", 7}, {"action", "forward"}}, kTabClosed},
        Case{"reload_closed", "navigate_page", {{"id", 7}, {"action", "reload"}}, kTabClosed},
        Case{"stop_closed", "navigate_page", {{"id", 7}, {"action", "stop"}}, kTabClosed},
        Case{"print_closed", "navigate_page", {{"id", 7}, {"action", "print"}}, kTabClosed},
        Case{"zoom_closed_bad_zoom",
             "navigate_page",
             {{"id", 7}, {"action", "zoom"}, {"zoom", 5}},
             kTabClosed},
        Case{"state_closed", "page_state", {{"id", 7}}, kTabClosed},
        Case{"present_closed", "present_page", {{"id", 7}, {"viewport", kViewport}}, kTabClosed},
        Case{"close_closed", "close_page", {{"id", 7}}, kTabClosed},
        // The viewport check comes before the lookup.
        Case{"present_closed_bad_area",
             "present_page",
             {{"id", 7}, {"viewport", {0, 0, 40000, 10}}},
             kInvalidArea},

        Case{"load_url_absent", "navigate_page", {{"id", 1}, {"action", "load"}}, kMissingAddress},
        Case{"load_url_null",
             "navigate_page",
             {{"id", 1}, {"action", "load"}, {"url", nullptr}},
             kMissingAddress},
        Case{"load_url_empty",
             "navigate_page",
             {{"id", 1}, {"action", "load"}, {"url", ""}},
             kInvalidAddress},
        Case{"load_ftp",
             "navigate_page",
             {{"id", 1}, {"action", "load"}, {"url", "ftp://example.com/"}},
             kInvalidAddress},
        Case{"load_javascript",
             "navigate_page",
             {{"id", 1}, {"action", "load"}, {"url", "javascript:alert(1)"}},
             kInvalidAddress},

        Case{"zoom_absent", "navigate_page", {{"id", 1}, {"action", "zoom"}}, kInvalidZoom},
        Case{"zoom_null",
             "navigate_page",
             {{"id", 1}, {"action", "zoom"}, {"zoom", nullptr}},
             kInvalidZoom},
        Case{"zoom_low",
             "navigate_page",
             {{"id", 1}, {"action", "zoom"}, {"zoom", 0.49}},
             kInvalidZoom},
        Case{"zoom_high",
             "navigate_page",
             {{"id", 1}, {"action", "zoom"}, {"zoom", 2.01}},
             kInvalidZoom},
        Case{"zoom_zero",
             "navigate_page",
             {{"id", 1}, {"action", "zoom"}, {"zoom", 0}},
             kInvalidZoom},
        Case{"zoom_nan",
             "navigate_page",
             {{"id", 1}, {"action", "zoom"}, {"zoom", std::numeric_limits<double>::quiet_NaN()}},
             kInvalidZoom},

        Case{"area_x_negative",
             "present_page",
             {{"id", 1}, {"viewport", {-1, 0, 10, 10}}},
             kInvalidArea},
        Case{"area_width_huge",
             "present_page",
             {{"id", 1}, {"viewport", {0, 0, 40000, 10}}},
             kInvalidArea},
        Case{"area_y_just_over",
             "present_page",
             {{"id", 1}, {"viewport", {0, 32768.5, 1, 1}}},
             kInvalidArea},
        Case{"area_height_negative",
             "present_page",
             {{"id", 1}, {"viewport", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", -0.25}}}},
             kInvalidArea},
        Case{"area_infinite",
             "present_page",
             {{"id", 1}, {"viewport", {0, 0, std::numeric_limits<double>::infinity(), 1}}},
             kInvalidArea},
        Case{"area_nan",
             "present_page",
             {{"id", 1}, {"viewport", {std::numeric_limits<double>::quiet_NaN(), 0, 1, 1}}},
             kInvalidArea},
        Case{"area_checked_without_id",
             "present_page",
             {{"viewport", {0, -5, 10, 10}}},
             kInvalidArea},

        // The argument reader refuses before the body runs.
        Case{"id_negative", "close_page", {{"id", -1}}, kBadId},
        Case{"id_fraction", "close_page", {{"id", 1.5}}, kBadId},
        Case{"id_too_large", "close_page", {{"id", 4294967296}}, kBadId},
        Case{"id_string", "close_page", {{"id", "1"}}, kBadId},
        Case{"id_bool", "page_state", {{"id", true}}, kBadId},
        Case{"id_absent", "page_state", Json::object(), "Missing argument \"id\"."},
        Case{"id_null",
             "open_page",
             {{"id", nullptr}, {"url", "https://a.example/"}},
             "Missing argument \"id\"."},
        Case{"present_id_fraction", "present_page", {{"id", 0.5}, {"viewport", kViewport}}, kBadId},
        Case{"url_absent", "open_page", {{"id", 3}}, "Missing argument \"url\"."},
        Case{"url_number",
             "open_page",
             {{"id", 3}, {"url", 5}},
             "Invalid argument \"url\": expected a string."},
        Case{"action_absent", "navigate_page", {{"id", 1}}, "Missing argument \"action\"."},
        Case{"action_upper",
             "navigate_page",
             {{"id", 1}, {"action", "LOAD"}},
             "Invalid argument \"action\": expected one of \"load\", \"back\", \"forward\", "
             "\"reload\", \"stop\", \"print\", \"zoom\"."},
        Case{"action_number",
             "navigate_page",
             {{"id", 1}, {"action", 0}},
             "Invalid argument \"action\": expected a string."},
        Case{"navigate_url_number",
             "navigate_page",
             {{"id", 1}, {"action", "load"}, {"url", 1}},
             "Invalid argument \"url\": expected a string or null."},
        Case{"navigate_zoom_string",
             "navigate_page",
             {{"id", 1}, {"action", "zoom"}, {"zoom", "1"}},
             "Invalid argument \"zoom\": expected a number or null."},
        Case{"viewport_absent", "present_page", {{"id", 1}}, "Missing argument \"viewport\"."},
        Case{"viewport_three",
             "present_page",
             {{"id", 1}, {"viewport", {0, 0, 1}}},
             "Invalid argument \"viewport\": expected an object with the numbers x, y, width and "
             "height, or an array of four numbers."},
        Case{"viewport_five",
             "present_page",
             {{"id", 1}, {"viewport", {0, 0, 1, 1, 1}}},
             "Invalid argument \"viewport\": expected an object with the numbers x, y, width and "
             "height, or an array of four numbers."},
        Case{"viewport_string_part",
             "present_page",
             {{"id", 1}, {"viewport", {0, "0", 1, 1}}},
             "Invalid argument \"viewport\": expected an object with the numbers x, y, width and "
             "height, or an array of four numbers."},
        Case{"viewport_missing_key",
             "present_page",
             {{"id", 1}, {"viewport", {{"x", 0}, {"y", 0}, {"width", 1}}}},
             "Invalid argument \"viewport\": expected an object with the numbers x, y, width and "
             "height, or an array of four numbers."},
        Case{"viewport_null_key",
             "present_page",
             {{"id", 1}, {"viewport", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", nullptr}}}},
             "Invalid argument \"viewport\": expected an object with the numbers x, y, width and "
             "height, or an array of four numbers."},
        Case{"args_not_object", "page_state", Json::array({1}), "Missing argument \"id\"."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- open_page ---

struct AddressCase {
    // Used as the test name suffix, under the same rules as the name in the other case type.
    const char* name;
    const char* url;
    const char* loaded;  // nullptr when refused
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

// No page is open at the start, so the label list alone tells whether a refused address created a
// page view.
class OpenPageAddress : public BrowserTest, public ::testing::WithParamInterface<AddressCase> {};

// One test serves both outcomes: a row without an expected address must be refused, and a row with
// one must reach the new page view in exactly that spelling.
TEST_P(OpenPageAddress, LoadsOnlyWebAddressesInTheirNormalForm) {
    const AddressCase& c = GetParam();
    auto result = call("open_page", {{"id", 4}, {"url", c.url}});
    if (!c.loaded) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), kInvalidAddress);
        // An address has to be refused before anything is created; a page view left behind by a
        // late check would show up here.
        EXPECT_TRUE(page_labels().empty());
        // Without this return a refused row would go on to look up page 4, which does not exist.
        return;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_NE(page(4), nullptr);
    // This is the address handed over at creation, so it shows that the normal form is what gets
    // loaded and not the text as it was sent.
    EXPECT_EQ(page(4)->config().url, c.loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenPageAddress,
    ::testing::Values(
        AddressCase{"ftp", "ftp://example.com/", nullptr},
        AddressCase{"file", "file:///etc/passwd", nullptr},
        AddressCase{"about_blank", "about:blank", nullptr},
        AddressCase{"user_name", "http://user@example.com/", nullptr},
        AddressCase{"password", "https://:secret@example.com/", nullptr},
        AddressCase{"bare_host", "example.com", nullptr}, AddressCase{"empty", "", nullptr},
        AddressCase{"data", "data:text/html,<p>hi", nullptr},
        AddressCase{"menu_scheme", "tavrolin-menu:open", nullptr},
        AddressCase{"capitals", "HTTPS://EXAMPLE.COM", "https://example.com/"},
        AddressCase{"http_port", "http://127.0.0.1:8080/a?b#c", "http://127.0.0.1:8080/a?b#c"},
        AddressCase{"default_port", "https://example.com:443/x", "https://example.com/x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageCommands, OpenPageBuildsAHiddenPageViewWithTheMenuScriptAndHooks) {
    FakeWebView* view = open(12, "http://example.com/start");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->label(), "page-12");
    EXPECT_TRUE(view->child());
    const auto& config = view->config();
    EXPECT_EQ(config.url, "http://example.com/start");
    // The script has to hold the address prefix that it uses to ask for the menu. The address
    // table above shows that open_page refuses the same scheme as a page address.
    EXPECT_NE(config.main_frame_script.find("tavrolin-menu:open?"), std::string::npos);
    // These four lines check only that the hooks are set, not what they do.
    EXPECT_TRUE(config.navigation_filter);
    EXPECT_TRUE(config.new_window);
    EXPECT_TRUE(config.page_load);
    EXPECT_TRUE(config.title_changed);
    // A stand-in for each way the page's process can end, all with one title.
    const std::pair<const std::string*, const char*> stand_ins[] = {
        {&config.process_gone_pages.crashed, "This page stopped working"},
        {&config.process_gone_pages.out_of_memory, "This page used too much memory"},
        {&config.process_gone_pages.ended, "This page was ended"},
    };
    // The text searched for starts with the closing bracket of the heading's opening tag, for
    // example ">This page was ended</h1>". Attributes on the tag therefore do not matter, but the
    // heading must hold nothing besides the expected words.
    for (const auto& [page, heading] : stand_ins) {
        EXPECT_NE(page->find(std::string(">") + heading + "</h1>"), std::string::npos) << *page;
        EXPECT_NE(page->find("<title>Page unavailable</title>"), std::string::npos);
    }
    // A new page view is 1 x 1 at the origin and hidden until present_page gives it a real place.
    EXPECT_EQ(view->bounds().x, 0);
    EXPECT_EQ(view->bounds().y, 0);
    EXPECT_EQ(view->bounds().width, 1);
    EXPECT_EQ(view->bounds().height, 1);
    EXPECT_FALSE(view->visible());
    // The first load is the creation itself; nothing navigates again.
    EXPECT_EQ(view->history(), std::vector<std::string>{"http://example.com/start"});
}

// Zero and 4294967295 are the two ends of an unsigned 32-bit id. The number 3.0 is accepted
// because it has no fraction, unlike 1.5 in the refusal table, and it gives the label "page-3".
// The expected labels are not in the order of opening.
TEST_F(PageCommands, OpenPageTakesTheWholeRangeOfTabIds) {
    EXPECT_NE(open(4294967295u), nullptr);
    EXPECT_EQ(call("open_page", {{"id", 0}, {"url", "https://example.com/"}}).ok(), true);
    EXPECT_EQ(call("open_page", {{"id", 3.0}, {"url", "https://example.com/"}}).ok(), true);
    EXPECT_EQ(page_labels(), (std::vector<std::string>{"page-0", "page-3", "page-4294967295"}));
}

// Two ways for creation to fail after the arguments have passed: a label that is taken, and a back
// end that refuses. In both, the framework's own text is the answer.
TEST_F(PageCommands, OpenPageFailsWithTheFrameworkTextAndLeavesWhatWasAdded) {
    open(1);
    EXPECT_EQ(refusal("open_page", {{"id", 1}, {"url", "https://example.org/"}}),
              "A web view labelled \"page-1\" already exists.");
    // The refused second open asked for another address, so the old one here shows that the first
    // page view was neither replaced nor navigated.
    EXPECT_EQ(page(1)->config().url, "https://example.com/");

    backend().fail_create = framework::fail("no more web views");
    EXPECT_EQ(refusal("open_page", {{"id", 2}, {"url", "https://example.org/"}}),
              "no more web views");
    // A failed creation must leave no entry under the label.
    EXPECT_EQ(page(2), nullptr);
}

// --- navigate_page ---

TEST_F(PageCommands, NavigatePageRunsEachAction) {
    FakeWebView* view = open(1);
    // Takes the arguments by value so that it can add the id to its own copy. It also checks that
    // every successful action answers null.
    auto navigate = [&](Json args) {
        args["id"] = 1;
        auto result = call("navigate_page", args);
        EXPECT_TRUE(result.ok()) << args.dump() << ": " << result.error();
        // A failed EXPECT does not end the test, so the result must be tested again before it is
        // dereferenced.
        if (result) {
            EXPECT_EQ(*result, Json(nullptr));
        }
    };
    navigate({{"action", "load"}, {"url", "HTTP://Example.ORG"}, {"zoom", nullptr}});
    navigate({{"action", "load"}, {"url", "https://example.net/x"}});
    EXPECT_EQ(view->history(),
              (std::vector<std::string>{"https://example.com/", "http://example.org/",
                                        "https://example.net/x"}));
    // The history holds three addresses with the last one current. Two steps back lead to the
    // first, and one step forward then leads to the second.
    navigate({{"action", "back"}});
    // The address here would be refused by a load, so success shows that an action ignores
    // arguments it does not use. The reload with a zoom of 7 below does the same for the zoom.
    navigate({{"action", "back"}, {"url", "ignored"}});
    EXPECT_EQ(view->url(), "https://example.com/");
    navigate({{"action", "forward"}});
    EXPECT_EQ(view->url(), "http://example.org/");
    navigate({{"action", "stop"}, {"url", nullptr}});
    navigate({{"action", "reload"}, {"zoom", 7}});
    navigate({{"action", "print"}});
    // Counts of exactly one also show that no other action so far has stopped, reloaded or printed
    // the page.
    EXPECT_EQ(view->stops(), 1);
    EXPECT_EQ(view->reloads(), 1);
    EXPECT_EQ(view->prints(), 1);
    // The ends 0.5 and 2.0 belong to the accepted range. All three values have an exact binary
    // form, so comparing them for equality is sound.
    for (double zoom : {0.5, 2.0, 1.25}) {
        navigate({{"action", "zoom"}, {"zoom", zoom}});
        EXPECT_EQ(view->zoom(), zoom);
    }
    // A whole JSON number is accepted as well as one with a fraction.
    navigate({{"action", "zoom"}, {"zoom", 1}});
    EXPECT_EQ(view->zoom(), 1);
}

TEST_F(PageCommands, NavigatePagePassesOnTheFrameworkAndEngineTexts) {
    FakeWebView* view = open(1);
    // The first part of each pair is the page view's operation that is made to fail, the second
    // the arguments that lead to it. The two names differ for a load, where the action "load" runs
    // the operation "navigate".
    const std::vector<std::pair<const char*, Json>> actions = {
        {"navigate", {{"action", "load"}, {"url", "https://example.org/"}}},
        {"back", {{"action", "back"}}},
        {"forward", {{"action", "forward"}}},
        {"stop", {{"action", "stop"}}},
        {"reload", {{"action", "reload"}}},
        {"print", {{"action", "print"}}},
        {"zoom", {{"action", "zoom"}, {"zoom", 1.5}}},
    };
    for (const auto& [operation, args] : actions) {
        std::string text = std::string(operation) + " failed in the engine";
        view->fail_with(operation, text);
        // The table is constant, so the id goes into a copy.
        Json with_id = args;
        with_id["id"] = 1;
        EXPECT_EQ(refusal("navigate_page", with_id), text) << operation;
    }
    // A failed load adds no history entry, and a failed zoom leaves the factor at 1 instead of the
    // 1.5 asked for.
    EXPECT_EQ(view->history().size(), 1u);
    EXPECT_EQ(view->zoom(), 1);
}

// An engine operation whose page view goes away before it runs is dropped unanswered.
class DroppedEngineOperation : public BrowserTest, public ::testing::WithParamInterface<Case> {};

// The order of the steps is what makes the case: the command is sent, its operation is waiting for
// the UI thread, the page view is closed, and only then does the event loop run. Closing before
// the operation is queued could let the command fail at an earlier step with another text.
TEST_P(DroppedEngineOperation, FailsWithChannelClosed) {
    open(1);
    const Case& c = GetParam();
    // Stays empty until the callback runs, which is how the pump below knows that it can stop.
    std::optional<framework::Result<Json>> answer;
    port().dispatch("shell", true, c.command, c.args,
                    [&](framework::Result<Json> result) { answer.emplace(std::move(result)); });
    ASSERT_TRUE(backend().wait_for_pending(1));
    // Closed through the framework directly, so no second command is involved.
    ASSERT_TRUE(app().close_web_view("page-1").ok());
    ASSERT_TRUE(backend().pump_until([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), kChannelClosed);
}

// The last field of these rows is not read; the test body compares every answer with the
// closed-channel text.
INSTANTIATE_TEST_SUITE_P(
    Table, DroppedEngineOperation,
    ::testing::Values(Case{"back", "navigate_page", {{"id", 1}, {"action", "back"}}, ""},
                      Case{"forward", "navigate_page", {{"id", 1}, {"action", "forward"}}, ""},
                      Case{"stop", "navigate_page", {{"id", 1}, {"action", "stop"}}, ""},
                      Case{"state", "page_state", {{"id", 1}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Page views closed while commands for them are under way: a worker never holds a page view,
// so none is used or let go anywhere but on the UI thread (the fixture fails on any such use).
TEST_F(PageCommands, ViewsClosedWhileCommandsAreInFlightStayOnTheUiThread) {
    // The ids are missing here because each command is sent once to every page: six commands for
    // three pages give 18 answers a round.
    const std::vector<Json> commands = {
        {{"command", "navigate_page"}, {"args", {{"action", "reload"}}}},
        {{"command", "navigate_page"}, {"args", {{"action", "zoom"}, {"zoom", 1.5}}}},
        {{"command", "navigate_page"}, {"args", {{"action", "back"}}}},
        {{"command", "navigate_page"},
         {"args", {{"action", "load"}, {"url", "https://example.org/"}}}},
        {{"command", "page_state"}, {"args", Json::object()}},
        {{"command", "present_page"}, {"args", {{"viewport", kViewport}}}},
    };
    // How far the workers have got at the moment of closing differs from run to run, so the rounds
    // give different interleavings a chance to occur.
    for (int round = 0; round < 10; ++round) {
        std::vector<std::uint32_t> ids = {1, 2, 3};
        for (std::uint32_t id : ids) {
            open(id);
        }
        // Needs no lock, since the pooled commands used here give their answers only through the
        // event loop, which this thread pumps.
        std::vector<std::string> answers;
        std::size_t asked = 0;
        for (std::uint32_t id : ids) {
            for (const Json& each : commands) {
                Json args = each["args"];
                args["id"] = id;
                port().dispatch("shell", true, each["command"].get<std::string>(), args,
                                [&answers](framework::Result<Json> result) {
                                    // An empty text stands for success in this list.
                                    answers.push_back(result ? "" : result.error());
                                });
                ++asked;
            }
        }
        // Some are waiting for the UI thread by now, others have not started.
        ASSERT_TRUE(backend().wait_for_pending(1));
        for (std::uint32_t id : ids) {
            ASSERT_TRUE(call("close_page", {{"id", id}}).ok());
        }
        // Every command must be answered, even when its page view has gone; one that is silently
        // lost would keep the count below the number asked.
        ASSERT_TRUE(backend().pump_until([&] { return answers.size() == asked; }));
        for (const std::string& answer : answers) {
            // Which answer comes back depends on when the close happened: success if the work ran
            // in time, otherwise a refusal from the tab lookup, from the framework's lookup by
            // label or from the dropped operation. Another text means a path that nobody expected.
            bool expected = answer.empty() || answer == kTabClosed || answer == kChannelClosed ||
                            answer.starts_with("There is no web view labelled \"page-");
            EXPECT_TRUE(expected) << answer;
        }
        // The next round opens the same ids again, and a label still in use would be refused.
        EXPECT_TRUE(page_labels().empty());
    }
}

// --- page_state ---

TEST_F(PageCommands, PageStateReadsTheHistoryAndOnlyWebAddresses) {
    FakeWebView* view = open(1);
    // Comparing the dumped text fixes the whole set of keys, so an added or a missing one fails
    // too.
    EXPECT_EQ(
        call("page_state", {{"id", 1}})->dump(),
        R"({"canGoBack":false,"canGoForward":false,"loading":null,"url":"https://example.com/"})");
    ASSERT_TRUE(
        call("navigate_page", {{"id", 1}, {"action", "load"}, {"url", "http://b.example"}}));
    ASSERT_TRUE(
        call("navigate_page", {{"id", 1}, {"action", "load"}, {"url", "http://c.example"}}));
    // With three addresses in the history, one step back ends on the middle one, the only place
    // where both directions are possible.
    ASSERT_TRUE(call("navigate_page", {{"id", 1}, {"action", "back"}}));
    EXPECT_EQ(call("page_state", {{"id", 1}})->dump(),
              R"({"canGoBack":true,"canGoForward":true,"loading":null,"url":"http://b.example/"})");

    // The first part is what the page view reports as its address, the second what the command may
    // pass on. An address with a user name and password, or one that is neither HTTP nor HTTPS,
    // becomes null and not an error; a web address comes back in its normal form.
    const std::vector<std::pair<std::optional<std::string>, Json>> addresses = {
        {std::nullopt, nullptr},
        {"about:blank", nullptr},
        {"file:///home/user/page.html", nullptr},
        {"https://user:pw@example.com/", nullptr},
        {"not an address", nullptr},
        {"HTTPS://Example.COM:443", "https://example.com/"},
    };
    for (const auto& [current, reported] : addresses) {
        view->set_url(current);
        auto state = call("page_state", {{"id", 1}});
        ASSERT_TRUE(state.ok()) << state.error();
        // An absent address cannot be printed as it is, so the message uses a replacement text.
        EXPECT_EQ((*state)["url"], reported) << current.value_or("(none)");
        EXPECT_EQ((*state)["loading"], nullptr);
    }
}

// --- present_page ---

TEST_F(PageCommands, PresentPageShowsTheTargetAtTheViewportAndHidesTheRest) {
    FakeWebView* one = open(1);
    FakeWebView* two = open(2);
    FakeWebView* three = open(3);
    // Fractions must arrive at the page view unrounded.
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", {0.5, 80.25, 1024, 600.75}}}));
    EXPECT_TRUE(one->visible());
    EXPECT_EQ(one->bounds().x, 0.5);
    EXPECT_EQ(one->bounds().y, 80.25);
    EXPECT_EQ(one->bounds().width, 1024);
    EXPECT_EQ(one->bounds().height, 600.75);

    ASSERT_TRUE(call("present_page", {{"id", 2}, {"viewport", kViewport}}));
    EXPECT_FALSE(one->visible());
    EXPECT_TRUE(two->visible());
    EXPECT_FALSE(three->visible());
    EXPECT_EQ(two->bounds().x, 10);
    EXPECT_EQ(two->bounds().height, 200);

    // Width 0 and height 0.5 still give a page view of 1 x 1; the edges pass as they are.
    ASSERT_TRUE(call("present_page", {{"id", 3}, {"viewport", {-0.0, 32768, 0, 0.5}}}));
    EXPECT_TRUE(three->visible());
    EXPECT_FALSE(two->visible());
    EXPECT_EQ(three->bounds().y, 32768);
    EXPECT_EQ(three->bounds().width, 1);
    EXPECT_EQ(three->bounds().height, 1);

    // No id, or a null one, hides every page view.
    ASSERT_TRUE(call("present_page", {{"id", nullptr}, {"viewport", kViewport}}));
    EXPECT_FALSE(three->visible());
    // Page 1 is shown again so that the call without an id has something to hide.
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}));
    ASSERT_TRUE(call("present_page", {{"viewport", kViewport}}));
    EXPECT_FALSE(one->visible() || two->visible() || three->visible());
    // Hiding every page view must leave the shell's own web view alone.
    EXPECT_TRUE(shell()->visible());
}

TEST_F(PageCommands, PresentPageNeverHidesItsTarget) {
    FakeWebView* view = open(1);
    // With this set, any attempt to hide the target turns into a refused command. The first call
    // covers a target that is hidden, the second one that is already shown, where hiding it first
    // would make it flicker.
    view->fail_with("hide", "must not be hidden");
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}));
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", {1, 2, 3, 4}}}));
    EXPECT_TRUE(view->visible());
    // The second call must still apply its bounds, even though the page was already visible.
    EXPECT_EQ(view->bounds().width, 3);
}

// The failures pin the order of the work: the other pages are hidden first, then the target gets
// its bounds, and it is shown last.
TEST_F(PageCommands, PresentPageStopsAtTheFirstFailure) {
    FakeWebView* one = open(1);
    FakeWebView* two = open(2);
    FakeWebView* three = open(3);
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}));

    // Page 1 is the visible one, so presenting page 2 has to hide it. When that fails, page 1
    // stays as it was and page 2 is not shown over it.
    one->fail_with("hide", "cannot hide");
    EXPECT_EQ(refusal("present_page", {{"id", 2}, {"viewport", kViewport}}), "cannot hide");
    EXPECT_TRUE(one->visible());
    EXPECT_FALSE(two->visible());
    // Takes the page that cannot be hidden out of the way, so that the next two cases get past the
    // hiding step.
    ASSERT_TRUE(call("close_page", {{"id", 1}}));

    three->fail_with("set_bounds", "cannot move");
    EXPECT_EQ(refusal("present_page", {{"id", 3}, {"viewport", kViewport}}), "cannot move");
    // A failed move must not be followed by showing the page in its old place.
    EXPECT_FALSE(three->visible());

    two->fail_with("show", "cannot show");
    EXPECT_EQ(refusal("present_page", {{"id", 2}, {"viewport", kViewport}}), "cannot show");
    EXPECT_FALSE(two->visible());
}

// The framework refuses bounds that no screen could hold, whoever asks.
TEST_F(PageCommands, BoundsBeyondAnyScreenAreRefused) {
    // The bounds go straight to the page view here, because present_page has a tighter limit of
    // its own and would refuse most of them before the framework saw them.
    FakeWebView* view = open(1);
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The limit applies to the far edge as well as the position: x = 1e6 with a width of 1e6 ends
    // at 2000000, beyond 1048576, although each number alone is within it.
    for (const framework::Rect& bounds :
         {framework::Rect{kNan, 0, 1, 1}, framework::Rect{0, 0, kInfinity, 1},
          framework::Rect{0, 0, 1, -1}, framework::Rect{2e6, 0, 1, 1},
          framework::Rect{1e6, 0, 1e6, 1}, framework::Rect{0, -3e9, 1, 1}}) {
        auto placed = view->set_bounds(bounds);
        ASSERT_FALSE(placed.ok()) << bounds.x << " " << bounds.y << " " << bounds.width;
        EXPECT_EQ(placed.error(),
                  "Bounds must be finite, with no negative size and no edge beyond 1048576 "
                  "pixels.");
    }
    // The width is still the 1 from creation, so none of the refused bounds was applied.
    EXPECT_EQ(view->bounds().width, 1);
    // The framework accepts a negative position, which present_page refuses; only a negative size
    // is wrong at this level.
    EXPECT_TRUE(view->set_bounds({-100, 0, 32768, 32768}).ok());
}

// --- close_page and the reload clean-up ---

TEST_F(PageCommands, ClosePageDestroysAtOnceOnTheUiThread) {
    open(1);
    open(2);
    // Sent through the port by hand, so that the test can look at the answer before the event loop
    // has had a turn.
    std::optional<framework::Result<Json>> answer;
    port().dispatch("shell", true, "close_page", {{"id", 1}},
                    [&](framework::Result<Json> result) { answer.emplace(std::move(result)); });
    // Answered inside the dispatch, without the event loop running.
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok());
    EXPECT_EQ(backend().destroyed, std::vector<std::string>{"page-1"});
    EXPECT_EQ(page_labels(), std::vector<std::string>{"page-2"});
    // After the close, each command that needs the id must treat it like one that was never
    // opened.
    for (const auto& [command, args] : std::vector<std::pair<const char*, Json>>{
             {"page_state", {{"id", 1}}},
             {"navigate_page", {{"id", 1}, {"action", "reload"}}},
             {"present_page", {{"id", 1}, {"viewport", kViewport}}},
             {"close_page", {{"id", 1}}}}) {
        EXPECT_EQ(refusal(command, args), kTabClosed) << command;
    }
    // The id can be opened again.
    EXPECT_NE(open(1, "https://example.org/"), nullptr);

    // A failure while destroying is passed on in the back end's own words.
    backend().fail_destroy = framework::fail("cannot destroy");
    EXPECT_EQ(refusal("close_page", {{"id", 2}}), "cannot destroy");
}

// The counterpart of the test above: these four commands do their work on the pool, so the answer
// must not be there when dispatch returns. Other tests rely on this when they collect answers
// without a lock.
TEST_F(PageCommands, PooledCommandsAnswerOnlyThroughTheEventLoop) {
    open(1);
    for (const auto& [command, args] : std::vector<std::pair<const char*, Json>>{
             {"open_page", {{"id", 2}, {"url", "https://example.com/"}}},
             {"navigate_page", {{"id", 1}, {"action", "reload"}}},
             {"page_state", {{"id", 1}}},
             {"present_page", {{"id", 1}, {"viewport", kViewport}}}}) {
        // A fresh value for each command, so that an earlier answer cannot pass for this one.
        std::optional<framework::Result<Json>> answer;
        port().dispatch("shell", true, command, args,
                        [&](framework::Result<Json> result) { answer.emplace(std::move(result)); });
        EXPECT_FALSE(answer.has_value()) << command;
        ASSERT_TRUE(backend().pump_until([&] { return answer.has_value(); })) << command;
        EXPECT_TRUE(answer->ok()) << command << ": " << answer->error();
    }
}

// The log tells start-up and refused commands by name, caller and reason, never their arguments.
TEST_F(PageCommands, TheLogRecordsStartUpAndRefusalsButNoAddresses) {
    // Starts again with the application's own configuration, so the log is checked under the
    // settings the browser really uses.
    start(host::app_config());
    open(1);
    // Throws away the lines written by the start and the open, so the next take holds only what
    // the three calls below produce.
    LogCapture::take();
    // The address carries a password and a private host name; the expected log line further down
    // holds the reason only.
    EXPECT_EQ(refusal("open_page", {{"id", 2}, {"url", "https://user:pw@private.example/"}}),
              kInvalidAddress);
    EXPECT_EQ(
        refusal("navigate_page", {{"id", 9}, {"action", "load"}, {"url", "http://x.example"}}),
        kTabClosed);
    // A command that succeeds writes nothing, which is why just two messages are expected for
    // three calls.
    EXPECT_TRUE(call("page_state", {{"id", 1}}).ok());
    std::vector<std::string> messages;
    for (const auto& line : LogCapture::take()) {
        EXPECT_EQ(line.level, framework::log::Level::Debug) << line.message;
        messages.push_back(line.message);
    }
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "The command \"open_page\" from \"shell\" failed: Enter a valid HTTP or "
                  "HTTPS address.",
                  "The command \"navigate_page\" from \"shell\" failed: That tab is closed."}));

    // A second start, captured on its own, must log exactly one line. The size is asserted first
    // because the checks after it read that element.
    start(host::app_config());
    auto started = LogCapture::take();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].level, framework::log::Level::Info);
    EXPECT_EQ(started[0].message, "Tavrolin Browser 0.1.0 (com.fenwray.tavrolin-browser) started.");
}

TEST_F(PageCommands, AShellLoadDestroysEveryPageView) {
    open(1);
    open(2);
    open(5);
    // Neither the start of a load in a page view nor the end of a load in the shell may trigger
    // the clean-up, so all three pages are still there.
    port().notify_page_load("page-1", framework::LoadEvent::Started);
    port().notify_page_load("shell", framework::LoadEvent::Finished);
    EXPECT_EQ(page_labels().size(), 3u);

    // A load starting in the shell means that its tab list is about to be lost, so the page views
    // go at this point and not when the load has finished.
    port().notify_page_load("shell", framework::LoadEvent::Started);
    EXPECT_TRUE(page_labels().empty());
    EXPECT_EQ(backend().destroyed.size(), 3u);
    EXPECT_NE(shell(), nullptr);
    // The tabs must be forgotten along with their views, so an id from before the reload answers
    // as closed.
    EXPECT_EQ(refusal("page_state", {{"id", 2}}), kTabClosed);

    // A failing destroy does not stop the others.
    open(1);
    open(2);
    // Set only after both pages are open, so that it affects nothing but the clean-up. Both labels
    // must be gone afterwards although a destroy reported a failure.
    backend().fail_destroy = framework::fail("cannot destroy");
    port().notify_page_load("shell", framework::LoadEvent::Started);
    EXPECT_TRUE(page_labels().empty());
}

}  // namespace
}  // namespace host_test
