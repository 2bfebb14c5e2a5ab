// The find and focus commands, and the hooks that report a page's first content, its search
// counts and the links the user opens in new tabs.

#include <string>
#include <vector>

#include "browser_fixture.h"

namespace host_test {
namespace {

using Lines = std::vector<std::string>;

// Checks the find_in_page and focus_page commands and the hooks through which a tab's view reports
// back to the shell. The fixture subscribes to the three events first and then opens tab 7, whose
// view records finds, focuses and downloads. Commands are checked by their answer and by what that
// view recorded; hooks are called directly, as the engine would, and checked by the event lines
// delivered to the shell. The two parameterized fixtures add tables of refused commands and of
// link clicks to the same setup.
class FindFocus : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        for (const char* event : {"browser:content", "browser:find", "browser:link"}) {
            ASSERT_TRUE(call("event.listen", {{"event", event}}).ok());
        }
        view = open(7);
        ASSERT_NE(view, nullptr);
    }
    const framework::WebViewConfig& hooks() { return view->config(); }

    FakeWebView* view = nullptr;
};

struct RefusalCase {
    const char* name;
    const char* command;
    Json args;
    const char* expected;
};

// Prints the case's name in failures, where the struct's bytes would say nothing.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// FindFocus already derives from the test base, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class FindFocusRefusals : public FindFocus, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FindFocusRefusals, AnswerTheirTextAndTouchNothing) {
    const RefusalCase& c = GetParam();
    EXPECT_EQ(refusal(c.command, c.args), c.expected);
    // Refusals must come before the page is touched, so the view has recorded neither a find nor a
    // focus.
    EXPECT_TRUE(view->finds().empty());
    EXPECT_EQ(view->focuses(), 0);
}

// Tab 7 is open but not presented, so a well-formed focus_page still meets the refusal for hidden
// views. Tab 8 was never opened and gets the same answer as a closed one. A find needs text that
// is neither missing nor empty, and 4097 characters are over its limit.
INSTANTIATE_TEST_SUITE_P(
    Table, FindFocusRefusals,
    ::testing::Values(
        RefusalCase{"find_closed_tab",
                    "find_in_page",
                    {{"id", 8}, {"action", "next"}},
                    "That tab is closed."},
        RefusalCase{"find_no_id", "find_in_page", {{"action", "next"}}, "Missing argument \"id\"."},
        RefusalCase{"find_bad_action",
                    "find_in_page",
                    {{"id", 7}, {"action", "replace"}},
                    "Invalid argument \"action\": expected one of \"find\", \"next\", "
                    "\"previous\", \"end\"."},
        RefusalCase{"find_without_text",
                    "find_in_page",
                    {{"id", 7}, {"action", "find"}},
                    "Missing search text."},
        RefusalCase{"find_empty_text",
                    "find_in_page",
                    {{"id", 7}, {"action", "find"}, {"text", ""}},
                    "Missing search text."},
        RefusalCase{"find_long_text",
                    "find_in_page",
                    {{"id", 7}, {"action", "find"}, {"text", std::string(4097, 'a')}},
                    "The search text is too long."},
        RefusalCase{"find_text_not_string",
                    "find_in_page",
                    {{"id", 7}, {"action", "find"}, {"text", 5}},
                    "Invalid argument \"text\": expected a string or null."},
        RefusalCase{"find_bad_case",
                    "find_in_page",
                    {{"id", 7}, {"action", "find"}, {"text", "a"}, {"matchCase", "yes"}},
                    "Invalid argument \"matchCase\": expected true or false."},
        RefusalCase{"focus_closed_tab", "focus_page", {{"id", 8}}, "That tab is closed."},
        RefusalCase{"focus_hidden_page",
                    "focus_page",
                    {{"id", 7}},
                    "A hidden web view cannot take the focus."},
        RefusalCase{"focus_bad_id",
                    "focus_page",
                    {{"id", -1}},
                    "Invalid argument \"id\": expected an unsigned 32-bit integer."}));

TEST_F(FindFocus, OnlyTheShellMayFindOrFocus) {
    // Starting again replaces the host from SetUp, so the view has to be opened anew before it is
    // used. Its label, "page-1", is then the caller of the commands.
    start(wide_grant_config());
    view = open(1);
    EXPECT_EQ(refusal("find_in_page", {{"id", 1}, {"action", "next"}}, "page-1"),
              "This command is available to browser controls only.");
    EXPECT_EQ(refusal("focus_page", {{"id", 1}}, "page-1"),
              "This command is available to browser controls only.");
    EXPECT_TRUE(view->finds().empty());
}

TEST_F(FindFocus, FindActionsReachThePageInOrder) {
    // Only "find" needs text, and null is accepted where it is not needed. Without matchCase the
    // search ignores case, which is why only the fourth line is recorded with "(case)".
    for (const Json& args : {Json{{"action", "find"}, {"text", "Tavrolin"}},
                             Json{{"action", "next"}}, Json{{"action", "previous"}},
                             Json{{"action", "find"}, {"text", "x"}, {"matchCase", true}},
                             Json{{"action", "end"}, {"text", nullptr}}}) {
        // The table's entries are const, so the id is added to a copy.
        Json call_args = args;
        call_args["id"] = 7;
        auto result = call("find_in_page", call_args);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(*result, Json(nullptr));
    }
    EXPECT_EQ(view->finds(), (Lines{"find Tavrolin", "next", "previous", "find x (case)", "end"}));
}

TEST_F(FindFocus, FocusPageFocusesTheShownPageAndPassesOnFailures) {
    // The page must be presented first, or focus_page would be refused because the view is hidden.
    ASSERT_TRUE(call("present_page",
                     {{"id", 7}, {"viewport", {{"x", 0}, {"y", 0}, {"width", 9}, {"height", 9}}}})
                    .ok());
    ASSERT_TRUE(call("focus_page", {{"id", 7}}).ok());
    EXPECT_EQ(view->focuses(), 1);
    // From here the view's focus fails, and the command answers with the engine's own text.
    view->fail_with("focus", "The engine said no.");
    EXPECT_EQ(refusal("focus_page", {{"id", 7}}), "The engine said no.");
}

TEST_F(FindFocus, HooksReportContentCountsAndNewTabLinks) {
    // A committed load is what counts as first content; its event carries just the tab's id.
    hooks().page_load(framework::LoadEvent::Committed, "https://example.com/next");
    hooks().find_counted(framework::FindCount{12, false});
    // The flag goes out as "more" beside the number, so the shell can tell 1000 counted matches
    // from 1000 and further ones.
    hooks().find_counted(framework::FindCount{1000, true});
    EXPECT_EQ(delivered(), (Lines{"shell browser:content 7",
                                  R"(shell browser:find {"id":7,"matches":12,"more":false})",
                                  R"(shell browser:find {"id":7,"matches":1000,"more":true})"}));
}

// One click and its outcome. A click can be taken and still have no event, as with a javascript:
// link.
struct LinkCase {
    unsigned button;
    unsigned modifiers;
    const char* url;
    // What the hook returns: true keeps the click from the engine, false leaves it there.
    bool taken;
    const char* event;  // the browser:link line, or nullptr
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << "button " << c.button << " modifiers " << c.modifiers << " " << c.url;
}

class LinkClicks : public FindFocus, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkClicks, OpenNewTabsBehindOrInFront) {
    const LinkCase& c = GetParam();
    EXPECT_EQ(hooks().link_clicked(framework::LinkClick{c.url, c.button, c.modifiers}), c.taken);
    EXPECT_EQ(delivered(), c.event ? Lines{c.event} : Lines{});
    // The hook only reports the link; opening the tab is left to the shell, so tab 7 is still the
    // only page.
    EXPECT_EQ(page_labels(), Lines{"page-7"});
}

constexpr unsigned kCtrl = framework::kControl;
constexpr unsigned kShift = framework::kShift;
constexpr unsigned kAlt = framework::kAlt;

INSTANTIATE_TEST_SUITE_P(
    Table, LinkClicks,
    ::testing::Values(
        LinkCase{2, 0, "HTTPS://Example.com/a", true,
                 R"(shell browser:link {"url":"https://example.com/a","front":false})"},
        LinkCase{1, kCtrl, "http://127.0.0.1:8000/b", true,
                 R"(shell browser:link {"url":"http://127.0.0.1:8000/b","front":false})"},
        LinkCase{1, kCtrl | kShift, "https://example.com/c", true,
                 R"(shell browser:link {"url":"https://example.com/c","front":true})"},
        LinkCase{2, kShift, "https://example.com/d", true,
                 R"(shell browser:link {"url":"https://example.com/d","front":true})"},
        // What is no web address opens nothing and is not left to the page either.
        LinkCase{2, 0, "javascript:alert(1)", true, nullptr},
        LinkCase{1, kCtrl, "file:///etc/passwd", true, nullptr},
        // Shift alone, Alt and the secondary button stay the engine's.
        LinkCase{1, kShift, "https://example.com/e", false, nullptr},
        LinkCase{1, kAlt | kCtrl, "https://example.com/f", false, nullptr},
        LinkCase{3, 0, "https://example.com/g", false, nullptr},
        LinkCase{1, 0, "https://example.com/h", false, nullptr}));

TEST_F(FindFocus, TheLinkMenuOpensALinkInANewTabBehindAndSavesATarget) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : hooks().link_menu) {
        entries.emplace_back(entry.id, entry.text);
    }
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"save-target", "Save target as\u2026"},
                           {"open-in-new-tab", "Open link in new tab"}}));
    // This entry is added to the engine's own menu and takes no existing item's place.
    EXPECT_EQ(hooks().link_menu[1].replaces, framework::LinkMenuEntry::Replaces::Nothing);

    hooks().link_menu_chosen("open-in-new-tab", "HTTPS://Example.com/a");
    // Only a web address opens, and only the entry chosen acts.
    hooks().link_menu_chosen("open-in-new-tab", "javascript:alert(1)");
    // An id that is not in the menu does nothing, even with a valid web address.
    hooks().link_menu_chosen("unknown", "https://example.com/b");
    EXPECT_EQ(delivered(),
              Lines{R"(shell browser:link {"url":"https://example.com/a","front":false})"});
    // Opening a link in a tab starts no download, which makes the single entry below the work of
    // save-target alone.
    EXPECT_EQ(view->downloads(), Lines{});
    hooks().link_menu_chosen("save-target", "https://example.com/c");
    EXPECT_EQ(view->downloads(), Lines{"https://example.com/c"});
    // Still the one event from before: saving a target goes straight to the view and sends no
    // browser:link.
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(page_labels(), Lines{"page-7"});
}

}  // namespace
}  // namespace host_test
