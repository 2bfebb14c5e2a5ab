// Native popup menus through the bridge's commands: building, popping up, releasing, and where
// an activation goes.

#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "framework_fixture.h"

namespace host_test {
namespace {

using framework::Json;
using framework::MenuEntry;

// Every test gets a newly started application, so menus, anchors, events and activations start out
// empty.
class Menus : public FrameworkTest {
protected:
    void SetUp() override { start(); }

    // Returns the new menu's identifier. A helper that returns a value cannot use the ASSERT
    // macros, so a failure is recorded with EXPECT and -1 is returned instead of reading a result
    // that is not there.
    int create(const Json& entries, const std::string& caller = "main") {
        auto result = call("menu.create", {{"entries", entries}}, caller);
        EXPECT_TRUE(result.ok()) << result.error();
        return result ? result->get<int>() : -1;
    }
};

TEST_F(Menus, CreateBuildsSeparatorsTextAndCheckEntries) {
    int id = create(Json::array({
        {{"text", "Open"}, {"enabled", true}},
        {{"separator", true}},
        {{"text", "Greyed"}, {"enabled", false}},
        {{"text", "Ticked"}, {"enabled", true}, {"checked", true}},
        {{"text", "Unticked"}, {"checked", false}},
        {{"text", "Plain"}, {"enabled", nullptr}, {"checked", nullptr}, {"separator", false}},
    }));
    // Checked before the subscript below, which would add an empty menu under a missing key.
    ASSERT_EQ(backend().menus.count(id), 1u);
    const auto& entries = backend().menus[id];
    // The loop below runs over the entries but also indexes the expected table, so a seventh entry
    // would read past its end.
    ASSERT_EQ(entries.size(), 6u);
    struct Expected {
        MenuEntry::Kind kind;
        const char* text;
        bool enabled;
        bool checked;
    };
    // Whether "checked" holds a boolean decides the kind, not which boolean it is: "Unticked" has
    // false and is still a check entry. "Plain" gives null for "enabled" and "checked", which
    // counts as leaving them out, so it is an enabled text entry.
    const Expected expected[] = {
        {MenuEntry::Kind::Text, "Open", true, false},
        {MenuEntry::Kind::Separator, "", true, false},
        {MenuEntry::Kind::Text, "Greyed", false, false},
        {MenuEntry::Kind::Check, "Ticked", true, true},
        {MenuEntry::Kind::Check, "Unticked", true, false},
        {MenuEntry::Kind::Text, "Plain", true, false},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].kind, expected[i].kind) << i;
        EXPECT_EQ(entries[i].text, expected[i].text) << i;
        EXPECT_EQ(entries[i].enabled, expected[i].enabled) << i;
        EXPECT_EQ(entries[i].checked, expected[i].checked) << i;
    }
    // An empty list is accepted too, and it gets an identifier of its own.
    EXPECT_NE(create(Json::array()), id);
}

TEST_F(Menus, CreateRefusesMalformedEntries) {
    // The first row has no "entries" at all and gets the same message as one of the wrong type.
    // Arrays are spelled out with Json::array because the JSON library reads a braced list of name
    // and value pairs as an object.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "Invalid argument \"entries\": expected an array of menu entries."},
        {{{"entries", "Open"}}, "Invalid argument \"entries\": expected an array of menu entries."},
        {{{"entries", Json::array({Json::array({"text", "x"})})}},
         "Invalid menu entry: expected an object."},
        {{{"entries", Json::array({1})}}, "Invalid menu entry: expected an object."},
        {{{"entries", Json::array({Json::object()})}}, "Missing argument \"text\"."},
        {{{"entries", Json::array({{{"text", 3}}})}},
         "Invalid argument \"text\": expected a string."},
        {{{"entries", Json::array({{{"text", "a"}, {"enabled", "yes"}}})}},
         "Invalid argument \"enabled\": expected true or false."},
        {{{"entries", Json::array({{{"text", "a"}, {"checked", 1}}})}},
         "Invalid argument \"checked\": expected true or false."},
        {{{"entries", Json::array({{{"separator", "yes"}}})}},
         "Invalid argument \"separator\": expected true or false."},
        {{{"entries", Json::array({{{"separator", Json::object()}}})}},
         "Invalid argument \"separator\": expected true or false."},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(refusal("menu.create", args), expected) << args.dump();
    }
    // No refused call may leave a menu behind, not even one whose array was well formed and only
    // its entry was wrong.
    EXPECT_TRUE(backend().menus.empty());
}

TEST_F(Menus, CreateTakesAThousandEntriesAndRefusesMore) {
    Json entries = Json::array();
    for (int i = 0; i < 1000; ++i) {
        entries.push_back({{"text", "Entry " + std::to_string(i)}});
    }
    EXPECT_TRUE(call("menu.create", {{"entries", entries}}).ok());
    // The 1001st entry is a separator, which shows that separators count towards the bound as
    // well.
    entries.push_back({{"separator", true}});
    EXPECT_EQ(refusal("menu.create", {{"entries", entries}}),
              "Invalid argument \"entries\": a menu holds at most 1000 entries.");
    // Only the first call made a menu: the list that was too long is refused whole, not cut to
    // 1000.
    EXPECT_EQ(backend().menus.size(), 1u);
}

TEST_F(Menus, PopupSettlesOnceTheMenuHasClosed) {
    int id = create(Json::array({{{"text", "One"}}}));
    std::optional<framework::Result<Json>> answer;
    // Dispatched with a callback instead of through call, because the answer comes only when the
    // menu closes and the test must look at the time before that. The callback writes to a local
    // by reference, so the popup has to settle before the test returns.
    port().dispatch("main", true, "menu.popup", {{"menu", id}, {"at", {{"x", 12.5}, {"y", 30}}}},
                    [&](framework::Result<Json> result) { answer.emplace(std::move(result)); });
    EXPECT_FALSE(answer.has_value());
    const auto& anchor = backend().popup_anchors.at(id);
    EXPECT_FALSE(anchor.at_pointer);
    EXPECT_EQ(anchor.x, 12.5);
    EXPECT_EQ(anchor.y, 30);
    // Stands for the user dismissing the menu; this is what lets the pending answer through.
    ASSERT_TRUE(backend().close_popup(id));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok());

    // Without a point, or with null, the menu opens at the pointer.
    backend().popups_close_at_once = true;
    // The first popup left at_pointer false for this same menu, so finding it true shows that each
    // popup records its anchor anew.
    for (const Json& args : {Json{{"menu", id}}, Json{{"menu", id}, {"at", nullptr}}}) {
        ASSERT_TRUE(call("menu.popup", args).ok());
        EXPECT_TRUE(backend().popup_anchors.at(id).at_pointer);
    }
}

TEST_F(Menus, PopupAndCloseRefuseBadArgumentsAndOtherDocumentsMenus) {
    int id = create(Json::array({{{"text", "One"}}}));
    // A menu of another document, used below to show that it is answered exactly like one that
    // does not exist.
    int theirs = create(Json::array({{{"text", "Two"}}}), "second");
    constexpr const char* kBadPoint =
        "Invalid argument \"at\": expected an object with the numbers x and y.";
    constexpr const char* kNoMenu = "That menu does not exist.";
    constexpr const char* kFarPoint =
        "Invalid argument \"at\": x and y must be finite and at most 32768 from the window's "
        "corner.";
    // NaN compares false with every number, so a check written only as "greater than the bound"
    // would let it pass.
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The far points cover a value just past the bound (32768.5), a huge finite negative one, NaN
    // and infinity. The identifier 4294967295 does not fit a 32-bit int and would become -1 if it
    // were narrowed, yet it must be refused like any unknown menu.
    const std::vector<std::tuple<const char*, Json, std::string>> cases = {
        {"menu.popup", {{"menu", id}, {"at", Json::array({1, 2})}}, kBadPoint},
        {"menu.popup", {{"menu", id}, {"at", {{"x", 1}}}}, kBadPoint},
        {"menu.popup", {{"menu", id}, {"at", {{"x", "1"}, {"y", 2}}}}, kBadPoint},
        {"menu.popup", {{"menu", id}, {"at", "cursor"}}, kBadPoint},
        {"menu.popup", {{"menu", id}, {"at", {{"x", 32768.5}, {"y", 0}}}}, kFarPoint},
        {"menu.popup", {{"menu", id}, {"at", {{"x", 0}, {"y", -1e300}}}}, kFarPoint},
        {"menu.popup", {{"menu", id}, {"at", {{"x", kNan}, {"y", 0}}}}, kFarPoint},
        {"menu.popup", {{"menu", id}, {"at", {{"x", 0}, {"y", kInfinity}}}}, kFarPoint},
        {"menu.popup", {{"menu", 999}}, kNoMenu},
        {"menu.popup", {{"menu", theirs}}, kNoMenu},
        {"menu.popup", {{"menu", 4294967295u}}, kNoMenu},
        {"resource.close", {{"resource", theirs}}, kNoMenu},
        {"resource.close", {{"resource", 0}}, kNoMenu},
    };
    for (const auto& [command, args, expected] : cases) {
        EXPECT_EQ(refusal(command, args), expected) << command << " " << args.dump();
    }
    // Bad arguments are refused before the back end is asked to open anything.
    EXPECT_TRUE(backend().popup_anchors.empty());
    // Both menus survive, so the refused resource.close did not release the other document's menu.
    EXPECT_EQ(backend().menus.size(), 2u);
}

TEST_F(Menus, CloseReleasesTheMenuOnceAndSettlesAnOpenPopup) {
    int id = create(Json::array({{{"text", "One"}}}));
    std::optional<framework::Result<Json>> popup;
    // The back end is not told to close popups at once, so this one is still open when its menu is
    // released.
    port().dispatch("main", true, "menu.popup", {{"menu", id}},
                    [&](framework::Result<Json> result) { popup.emplace(std::move(result)); });
    ASSERT_TRUE(call("resource.close", {{"resource", id}}).ok());
    // Without this the caller of menu.popup would wait for ever, since a released menu can no
    // longer report that it closed.
    EXPECT_TRUE(popup.has_value());
    EXPECT_EQ(backend().menus.count(id), 0u);
    // The identifier is dead after the first close, for closing again as well as for opening.
    EXPECT_EQ(refusal("resource.close", {{"resource", id}}), "That menu does not exist.");
    EXPECT_EQ(refusal("menu.popup", {{"menu", id}}), "That menu does not exist.");
}

TEST_F(Menus, PopupTakesPointsAsFarAsTheBound) {
    int id = create(Json::array({{{"text", "One"}}}));
    backend().popups_close_at_once = true;
    // The bound is inclusive and holds on both sides of zero; 32768.5 is refused in the table of
    // bad arguments above.
    ASSERT_TRUE(call("menu.popup", {{"menu", id}, {"at", {{"x", -32768}, {"y", 32768}}}}).ok());
    EXPECT_EQ(backend().popup_anchors.at(id).x, -32768);
    EXPECT_EQ(backend().popup_anchors.at(id).y, 32768);
}

// A document that goes (a new one loads in its web view, or the view closes) can close none of
// its menus any more: they are released with it, and an open popup settles.
TEST_F(Menus, ADocumentThatGoesReleasesItsMenus) {
    // Three cases: a menu with an open popup, one that was never opened, and one owned by another
    // document that must be left alone.
    int open = create(Json::array({{{"text", "One"}}}));
    int idle = create(Json::array({{{"text", "Two"}}}));
    int theirs = create(Json::array({{{"text", "Three"}}}), "second");
    std::optional<framework::Result<Json>> popup;
    port().dispatch("main", true, "menu.popup", {{"menu", open}},
                    [&](framework::Result<Json> result) { popup.emplace(std::move(result)); });
    ASSERT_TRUE(call("event.listen", {{"event", "x"}}).ok());

    // Only the document goes here. The web view "main" stays registered and can still call
    // commands, as the refusal further down shows.
    port().forget_document("main");
    EXPECT_TRUE(popup.has_value());
    EXPECT_EQ(backend().menus.count(open), 0u);
    EXPECT_EQ(backend().menus.count(idle), 0u);
    EXPECT_EQ(backend().menus.count(theirs), 1u);
    // Listeners belong to the document as much as its menus do, so a new page does not receive
    // events that the old one asked for.
    EXPECT_FALSE(app().listens("main", "x"));
    EXPECT_EQ(refusal("menu.popup", {{"menu", idle}}), "That menu does not exist.");

    // Closing the view is the second way for a document to go, and it releases the last menu.
    port().unregister_web_view("second");
    EXPECT_TRUE(backend().menus.empty());
}

TEST_F(Menus, AnActivationReachesTheListenerAndTheOwningDocument) {
    int id = create(Json::array({{{"text", "One"}}, {{"text", "Two"}}}));
    int theirs = create(Json::array({{{"text", "Three"}}}), "second");
    // Entries are counted from zero, so this is "Two". The listener gets it as "menu-", the menu's
    // identifier, "-" and the entry.
    port().notify_menu_choice(id, 1);
    // "second" has no web view here, so its choice reaches the listener alone.
    port().notify_menu_choice(theirs, 0);
    EXPECT_EQ(activations, (std::vector<std::string>{"menu-" + std::to_string(id) + "-1",
                                                     "menu-" + std::to_string(theirs) + "-0"}));
    // Two choices but a single event: the one for the menu of "second" was not sent to "main"
    // instead.
    ASSERT_EQ(backend().events.size(), 1u);
    EXPECT_EQ(backend().events[0].label, "main");
    EXPECT_EQ(backend().events[0].event, "framework:menu-choice");
    EXPECT_EQ(backend().events[0].payload, (Json{{"menu", id}, {"entry", 1}}));

    // A released menu, or one whose document has gone, tells the listener only.
    ASSERT_TRUE(call("resource.close", {{"resource", id}}).ok());
    // A choice can still arrive for a menu that has just been released. It must not reach the
    // document, but the listener hears of it.
    port().notify_menu_choice(id, 0);
    int again = create(Json::array({{{"text", "Four"}}}));
    port().unregister_web_view("main");
    port().notify_menu_choice(again, 0);
    EXPECT_EQ(backend().events.size(), 1u);
    // Two choices before the release, one after it and one after the view went make four, while
    // the count of events stays at one.
    EXPECT_EQ(activations.size(), 4u);
    // Native identifiers from elsewhere reach the listener unchanged.
    port().notify_accelerator("reload");
    EXPECT_EQ(activations.back(), "reload");
}

}  // namespace
}  // namespace host_test
