// Page views on the real engine: created hidden, laid over the viewport when presented, history,
// zoom, closing, and the clean-up when the shell document reloads.
#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// Fixture for the page view tests. SetUp registers three small pages with the test server. The
// helpers report a refused command as a test failure without ending the test, and laid_out polls
// because a view reaches its place some time after the command has answered.
class Pages : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        server().page("/one", text_page("One"));
        server().page("/two", text_page("Two"));
        server().page("/three", text_page("Three"));
    }
    // The id is Json rather than a number so that null can be passed to hide every page, and the
    // viewport may be an object or an array. A refusal fails the test but returns null and lets
    // the test go on.
    Json present(const Json& id, const Json& viewport) {
        auto answer = invoke("present_page", {{"id", id}, {"viewport", viewport}});
        EXPECT_TRUE(answer) << answer.error();
        return answer ? *answer : Json();
    }
    ::testing::AssertionResult laid_out(const std::string& label, const GdkRectangle& want) {
        // Declared outside the lambda so that the failure message can report the last allocation
        // polled. Position, size and visibility must all match in the same poll.
        GdkRectangle got{};
        bool held = wait_until([&] {
            got = probe().allocation(label);
            return probe().visible(label) && got.x == want.x && got.y == want.y &&
                   got.width == want.width && got.height == want.height;
        });
        if (held) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << label << (probe().visible(label) ? " shown" : " hidden") << " at " << got.x << ","
               << got.y << " " << got.width << "x" << got.height;
    }
    // Returns null after a refusal, so comparing the result with an expected state then fails as
    // well.
    Json state(unsigned id) {
        auto answer = invoke("page_state", {{"id", id}});
        EXPECT_TRUE(answer) << answer.error();
        return answer ? *answer : Json();
    }
};

TEST_F(Pages, HiddenUntilPresentedThenCoversTheViewportRoundedOutward) {
    open(100, "/one");
    EXPECT_FALSE(probe().visible("page-100"));
    // Each edge is rounded outward, not the size. Left 10.5 becomes 10 and right 310.9 becomes
    // 311, so the width is 301. Top 20.25 becomes 20 and bottom 220.85 becomes 221, so the height
    // is 201.
    present(100, {{"x", 10.5}, {"y", 20.25}, {"width", 300.4}, {"height", 200.6}});
    EXPECT_TRUE(laid_out("page-100", {10, 20, 301, 201}));
    // Zero and fractional sizes still give a page view one pixel to live in; arrays work too.
    present(100, Json::array({5, 6, 0, 0.5}));
    // The width is 5 to 5, which is zero and has to be raised to 1. The height is 6 to 6.5, which
    // outward rounding alone makes 1.
    EXPECT_TRUE(laid_out("page-100", {5, 6, 1, 1}));
}

TEST_F(Pages, PresentingOneHidesTheOthersAndNullHidesAll) {
    open(100, "/one");
    open(101, "/two");
    Json area = {{"x", 0}, {"y", 100}, {"width", 400}, {"height", 300}};
    present(100, area);
    EXPECT_TRUE(laid_out("page-100", {0, 100, 400, 300}));
    present(101, area);
    EXPECT_TRUE(laid_out("page-101", {0, 100, 400, 300}));
    EXPECT_FALSE(probe().visible("page-100"));
    // A refused call changes no visibility.
    EXPECT_FALSE(invoke(
        "present_page",
        {{"id", nullptr}, {"viewport", {{"x", -1}, {"y", 0}, {"width", 1}, {"height", 1}}}}));
    EXPECT_FALSE(invoke("present_page", {{"id", 999}, {"viewport", area}}));
    EXPECT_TRUE(probe().visible("page-101"));
    present(nullptr, area);
    EXPECT_TRUE(wait_until([&] { return !probe().visible("page-101"); }));
    EXPECT_FALSE(probe().visible("page-100"));
}

TEST_F(Pages, LoadsThenBackAndForwardFollowedByPageState) {
    open(100, "/one");
    // The whole object is compared, so an extra or missing key fails too. At rest, loading is null
    // rather than false.
    EXPECT_EQ(state(100), Json({{"canGoBack", false},
                                {"canGoForward", false},
                                {"loading", nullptr},
                                {"url", server().url("/one")}}));
    // Waiting for each load before the next builds the history /one, /two, /three, with the page
    // on the last entry.
    for (const char* path : {"/two", "/three"}) {
        auto loaded =
            invoke("navigate_page", {{"id", 100}, {"action", "load"}, {"url", server().url(path)}});
        ASSERT_TRUE(loaded) << loaded.error();
        ASSERT_TRUE(wait_until([&] { return page_loaded(100, path); })) << path;
    }
    EXPECT_EQ(state(100)["canGoBack"], true);
    // The address and the history list settle at slightly different moments.
    auto settles_at = [&](const char* path, bool back, bool forward) {
        Json want = {{"canGoBack", back},
                     {"canGoForward", forward},
                     {"loading", nullptr},
                     {"url", server().url(path)}};
        Json got;
        // The assignment inside the comparison keeps the last state seen for the failure message.
        bool held = wait_until([&] { return (got = state(100)) == want; });
        return held ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << got.dump() << " not " << want.dump();
    };
    ASSERT_TRUE(invoke("navigate_page", {{"id", 100}, {"action", "back"}}));
    EXPECT_TRUE(settles_at("/two", true, true));
    ASSERT_TRUE(invoke("navigate_page", {{"id", 100}, {"action", "forward"}}));
    EXPECT_TRUE(settles_at("/three", true, false));
    // Commands asked for as soon as a step has answered, before the engine has begun it, as quick
    // keys do: forward still comes back, and a reload reloads where the step went. Each starts
    // and ends with the engine at rest.
    WebKitWebView* page = probe().view("page-100");
    // Counts the events so far that report page 100 as loading this path. The total covers the
    // whole test, so callers compare it with a count taken earlier.
    auto begun = [&](const std::string& path) {
        std::size_t count = 0;
        for (const Json& event : events("browser:page")) {
            const Json& payload = event[1];
            count += payload["id"] == 100 && payload["url"] == server().url(path) &&
                     payload["loading"] == true;
        }
        return count;
    };
    // One pair of commands, the path it must end on, and the least number of loading events for
    // that path it must add.
    struct Quick {
        std::vector<std::string> actions;
        std::string lands;
        std::size_t loads;
    };
    // The order matters, because each pair starts where the last one ended: /three, /three, then
    // /two. Back then forward begins /three once. A step followed by a reload begins its landing
    // page twice, once for each command.
    for (const auto& [actions, lands, loads] :
         {Quick{{"back", "forward"}, "/three", 1}, Quick{{"back", "reload"}, "/two", 2},
          Quick{{"forward", "reload"}, "/three", 2}}) {
        ASSERT_TRUE(wait_until([&] { return !webkit_web_view_is_loading(page); }));
        // Events still waiting from the previous pair must be in before, or they would be counted
        // as loads of this one.
        deliver_events();
        std::size_t before = begun(lands);
        int fetched = server().requests(lands);
        // Both commands go out from one script, so the second follows the first one's answer with
        // no test code in between. The dumped list serves as a JavaScript array literal.
        run("shell", "for (const action of " + Json(actions).dump() +
                         ") await tavrolinHost.invoke('navigate_page', {id: 100, action});");
        // The engine can also look idle before it has begun, so pairs ending in a reload must show
        // a new request at the server. A plain history step may be served without one, so it is
        // not asked for that.
        EXPECT_TRUE(wait_until([&] {
            return !webkit_web_view_is_loading(page) &&
                   (loads == 1 || server().requests(lands) > fetched);
        })) << Json(actions).dump();
        deliver_events();
        EXPECT_GE(begun(lands), before + loads) << Json(actions).dump();
        // /one lies behind both landing pages, so back is possible in each case. Forward is
        // possible only from /two.
        EXPECT_TRUE(settles_at(lands.c_str(), true, lands == "/two")) << Json(actions).dump();
    }
    int before = server().requests("/three");
    ASSERT_TRUE(invoke("navigate_page", {{"id", 100}, {"action", "reload"}}));
    EXPECT_TRUE(wait_until([&] { return server().requests("/three") > before; }));
    EXPECT_TRUE(invoke("navigate_page", {{"id", 100}, {"action", "stop"}}));
}

TEST_F(Pages, ZoomWithinHalfToDouble) {
    open(100, "/one");
    WebKitWebView* page = probe().view("page-100");
    // Both limits are themselves allowed.
    for (double zoom : {0.5, 2.0}) {
        auto set = invoke("navigate_page", {{"id", 100}, {"action", "zoom"}, {"zoom", zoom}});
        EXPECT_TRUE(set) << zoom << ": " << set.error();
        EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(page), zoom);
    }
    // Just outside each limit, and a null zoom. All three must give the same refusal.
    for (const Json& zoom : {Json(0.49), Json(2.01), Json(nullptr)}) {
        auto set = invoke("navigate_page", {{"id", 100}, {"action", "zoom"}, {"zoom", zoom}});
        ASSERT_FALSE(set) << zoom;
        EXPECT_EQ(set.error(), "Invalid zoom.");
    }
    // The refused values left the last accepted zoom in place.
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(page), 2.0);
}

TEST_F(Pages, CloseRemovesTheViewAndItsWidget) {
    open(100, "/one");
    WebKitWebView* page = probe().view("page-100");
    // GObject sets page to null when the view is disposed of, which lets the test see the widget
    // go without holding a reference that would keep it alive.
    g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&page));
    ASSERT_TRUE(invoke("close_page", {{"id", 100}}));
    EXPECT_TRUE(page_labels().empty());
    EXPECT_TRUE(wait_until([&] { return page == nullptr; })) << "the web view was not released";
    if (page) {
        // Not past this test: the pointer lives on its stack.
        g_object_remove_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&page));
    }
    auto again = invoke("page_state", {{"id", 100}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "That tab is closed.");
}

TEST_F(Pages, ShellReloadDestroysEveryPageView) {
    open(100, "/one");
    open(101, "/two");
    reload_shell();
    // Checked before waiting for the new shell document, so the views must already be gone by the
    // time reload_shell returns.
    EXPECT_TRUE(page_labels().empty());
    await_shell();
    for (unsigned id : {100u, 101u}) {
        auto answer = invoke("page_state", {{"id", id}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "That tab is closed.");
    }
}

// Page views closed while commands for them are on their way: every call settles with its answer
// or a refusal, and nothing native is used off the UI thread (the harness fails a test on that).
TEST_F(Pages, ClosingWhileCommandsAreInFlightSettlesEveryCall) {
    // Calls are collected without awaiting them, so they overlap. Odd rounds also close each page
    // right after its commands. The closing call at the end of every round may then find its page
    // gone, so its refusal is swallowed and counts as ok. Waiting for all calls frees the ids for
    // the next round.
    Json outcomes = run("shell", R"js(
        const ids = [201, 202, 203];
        const url = )js" + Json(server().url("/one")).dump() +
                                     R"js(;
        const viewport = {x: 0, y: 120, width: 400, height: 300};
        const outcomes = [];
        for (let round = 0; round < 8; round++) {
          for (const id of ids) await tavrolinHost.invoke("open_page", {id, url});
          const calls = [];
          for (const id of ids) {
            calls.push(tavrolinHost.invoke("page_state", {id}));
            calls.push(tavrolinHost.invoke("navigate_page", {id, action: "reload"}));
            calls.push(tavrolinHost.invoke("navigate_page", {id, action: "zoom", zoom: 1.5}));
            calls.push(tavrolinHost.invoke("navigate_page", {id, action: "back"}));
            calls.push(tavrolinHost.invoke("present_page", {id, viewport}));
            if (round % 2) calls.push(tavrolinHost.invoke("close_page", {id}));
          }
          for (const id of ids) calls.push(tavrolinHost.invoke("close_page", {id}).catch(() => null));
          for (const outcome of await Promise.allSettled(calls)) {
            outcomes.push(outcome.status === "fulfilled" ? "ok" : String(outcome.reason));
          }
        }
        return outcomes;
    )js");
    ASSERT_TRUE(outcomes.is_array());
    // Each of 8 rounds makes 6 calls for each of 3 pages, five commands and the final close, which
    // is 144. The 4 odd rounds add one close per page, 12 more, for 156 in all.
    EXPECT_EQ(outcomes.size(), 8u * 3u * 6u + 4u * 3u);
    for (const Json& outcome : outcomes) {
        std::string text = outcome.get<std::string>();
        // Only refusals that come from the page being closed are accepted. Going back on a page
        // with a single history entry must therefore not be refused for that reason.
        EXPECT_TRUE(text == "ok" || text == "That tab is closed." || text == "channel closed" ||
                    text.starts_with("There is no web view labelled \"page-"))
            << text;
    }
    EXPECT_TRUE(page_labels().empty());
}

// The whole road as a user takes it: an address typed into the chrome opens the first tab's page
// view over the viewport element.
TEST_F(Pages, TypedAddressShowsThePageOverTheViewport) {
    std::string label = load_in_tab("/one");
    ASSERT_FALSE(label.empty());
    // Edges are fetched rather than a size because rounding works on edges. A box from 0.5 to
    // 300.5 is 300 wide but covers 0 to 301.
    Json rect = run("shell",
                    "const r = document.getElementById('viewport').getBoundingClientRect(); return "
                    "[r.left, r.top, r.right, r.bottom];");
    int left = static_cast<int>(std::floor(rect[0].get<double>()));
    int top = static_cast<int>(std::floor(rect[1].get<double>()));
    GdkRectangle want{left, top, static_cast<int>(std::ceil(rect[2].get<double>())) - left,
                      static_cast<int>(std::ceil(rect[3].get<double>())) - top};
    EXPECT_TRUE(laid_out(label, want));
    EXPECT_TRUE(wait_until([&] { return run(label, "return document.title;") == "One"; }));
}

TEST_F(Pages, AClickJustAfterAPageIsHiddenReachesTheChromeItUncovered) {
    std::string label = load_in_tab("/one");
    ASSERT_FALSE(label.empty());
    // The listener runs in the capture phase, so it sees the press before handlers further down
    // could stop it. It records an id or else a tag name, so any press on an element replaces the
    // null.
    run("shell",
        "window.pressedOn = null; document.addEventListener('mousedown', (event) => { "
        "window.pressedOn = event.target.id || event.target.tagName; }, true); return null;");
    GdkRectangle frame = probe().window_frame();
    // Measured while the page is still shown, because the click must land where it was.
    GdkRectangle page = probe().allocation(label);
    auto view = app().web_view(label);
    ASSERT_TRUE(view);
    // The press comes before the window's next layout, as when a dialog or a tab switch
    // uncovers the chrome just as the user clicks.
    ASSERT_TRUE(view->hide());
    // The centre of the page's old area, in window frame coordinates. No waiting may come between
    // hiding and this click, or the layout could run first and the case would go untested.
    click(frame.x + page.x + page.width / 2, frame.y + page.y + page.height / 2);
    EXPECT_TRUE(wait_until([&] { return run("shell", "return window.pressedOn;") != nullptr; }))
        << "the hidden page took the press";
}

}  // namespace
}  // namespace e2e
