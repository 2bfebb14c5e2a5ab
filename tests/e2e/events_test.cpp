// Events from real pages and real keys: loads, titles, the page context menu, new windows and the
// browser's keys while a page has the focus.
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// The right-click tests need targets the engine has a menu for (link, image, field), a paragraph
// that cancels its own menu and a mail link that must not navigate. The image is a data URL, so
// the page server gets no request for it. The address in open-web is in mixed case so that a test
// can tell whether the shell receives it in normal form.
const char* const kFixture = R"html(
  <a id="link" href="/elsewhere" style="font-size:30px">a link</a>
  <img id="image" width="60" height="60" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">
  <input id="field" value="text field">
  <a id="mail" href="mailto:someone@example.com" style="font-size:30px">mail</a>
  <button id="open-web" onclick="window.open('HTTPS://Example.COM')">web</button>
  <button id="open-blank" onclick="window.open('about:blank')">blank</button>
  <p id="cancelled" oncontextmenu="event.preventDefault()" style="font-size:30px">cancelled</p>
)html";

// The pages are registered again before each test because the server outlives the test object;
// registering a path twice just replaces its content. Page 100 is opened by command and placed by
// hand, while the shortcut tests load theirs through the address field and so get a real tab.
class Events : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        // text_page() puts the #text paragraph in front of this body, which is where the clicks on
        // plain text go.
        server().page("/fixture", text_page("Fixture", kFixture));
        // This page cancels each key event in the capture phase on window and stops it there. A
        // shortcut that still has its effect was therefore not left to the page to pass on.
        server().page("/keys", text_page("Keys", R"html(<script>
            for (const type of ["keydown", "keypress", "keyup"]) {
              window.addEventListener(type, (event) => { event.preventDefault(); event.stopImmediatePropagation(); }, true);
            }
          </script>)html"));
    }

    // page-100 over the viewport, with its engine context menus counted instead of shown.
    void show_fixture() {
        open(100, "/fixture");
        // The view has to lie where the shell keeps room for it, so the rectangle is measured in
        // the shell's document and handed to the host unchanged.
        Json rect = run("shell",
                        "const r = document.getElementById('viewport').getBoundingClientRect(); "
                        "return {x: r.x, y: r.y, width: r.width, height: r.height};");
        ASSERT_TRUE(invoke("present_page", {{"id", 100}, {"viewport", rect}}));
        ASSERT_TRUE(wait_until([&] { return probe().visible("page-100"); }));
        // Returning TRUE tells WebKit that the menu is dealt with, so no popup opens to take the
        // pointer from the next click. The count goes into this test object, which starts at 0 for
        // each test.
        g_signal_connect(probe().view("page-100"), "context-menu",
                         G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                        WebKitHitTestResult*, int* count) -> gboolean {
                             ++*count;
                             return TRUE;
                         }),
                         &engine_menus);
    }
    void right_click(const std::string& selector) {
        auto [x, y] = screen_point("page-100", selector);
        click(x, y, 3);
    }
    // Nothing announces that nothing happened. All the page led the host to send has reached
    // the shell once the page's queued work has run and an event sent after it has arrived.
    bool none_sent(const std::string& event) {
        // The order matters: the page's timers run first, so that what they send is on its way
        // before the marker event that deliver_events() waits for.
        settle_page("page-100");
        deliver_events();
        return events(event).empty();
    }

    // Context menus the engine was about to open on page-100 since show_fixture() connected the
    // handler.
    int engine_menus = 0;
};

TEST_F(Events, LoadAndTitleReports) {
    open(100, "/fixture");
    run("page-100", "document.title = 'Changed';");
    // Four is the least number of reports: start, finish, the title Fixture and the title Changed.
    // Waiting for fewer could read the list before the last title is in it.
    ASSERT_TRUE(wait_until([&] { return events("browser:page").size() >= 4; }));
    std::string url = server().url("/fixture");
    Json page = events("browser:page");
    Json payloads = Json::array();
    for (const Json& event : page) {
        payloads.push_back(event[1]);
    }
    // The load's start and finish carry the address; titles come alone.
    EXPECT_EQ(payloads[0],
              Json({{"id", 100}, {"url", url}, {"title", nullptr}, {"loading", true}}));
    // The finish is searched for, not expected at a fixed place, because the first title may come
    // before or after it.
    EXPECT_TRUE(
        std::find(payloads.begin(), payloads.end(),
                  Json({{"id", 100}, {"url", url}, {"title", nullptr}, {"loading", false}})) !=
        payloads.end());
    EXPECT_EQ(payloads.back(),
              Json({{"id", 100}, {"url", nullptr}, {"title", "Changed"}, {"loading", nullptr}}));
    // Key order is read in the shell, where Object.keys() gives the properties in the order the
    // document received them; join() without an argument puts commas between them.
    Json keys = run("shell",
                    "return window.__events.filter((e) => e[0] === 'browser:page').map((e) => "
                    "Object.keys(e[1]).join());");
    for (const Json& order : keys) {
        EXPECT_EQ(order, "id,url,title,loading");
    }
}

TEST_F(Events, RightClickOnPlainTextAsksTheShellForItsMenu) {
    show_fixture();
    right_click("#text");
    ASSERT_TRUE(wait_event("browser:context"));
    // A recorded event is [name, payload, focus], so [0][1] is the payload of the first one, here
    // the bare page id.
    EXPECT_EQ(events("browser:context")[0][1], 100);
    EXPECT_EQ(engine_menus, 0);
    EXPECT_EQ(run("page-100", "return location.href;"), server().url("/fixture"));
}

TEST_F(Events, RightClickOnContentOpensTheEngineMenu) {
    show_fixture();
    for (const char* selector : {"#link", "#image", "#field"}) {
        // The count is taken anew for each target, so a menu from the previous one cannot satisfy
        // this wait.
        int before = engine_menus;
        right_click(selector);
        EXPECT_TRUE(wait_until([&] { return engine_menus > before; })) << selector;
        EXPECT_TRUE(none_sent("browser:context")) << selector;
    }
    // With text selected by dragging over it.
    Json rect =
        run("page-100",
            "const r = document.getElementById('text').firstChild; const range = "
            "document.createRange(); range.selectNodeContents(r); const b = "
            "range.getBoundingClientRect(); return [b.left, b.right, (b.top + b.bottom) / 2];");
    GdkRectangle frame = probe().window_frame();
    GdkRectangle inner = probe().allocation("page-100");
    // Screen position is window frame plus view offset plus position in the page. The ends are
    // moved 2 pixels inwards so that the button goes down and up over the text.
    int y = frame.y + inner.y + static_cast<int>(rect[2].get<double>());
    int left = frame.x + inner.x + static_cast<int>(rect[0].get<double>()) + 2;
    int right = frame.x + inner.x + static_cast<int>(rect[1].get<double>()) - 2;
    // The stop halfway gives the engine a movement with the button held before the last one, as a
    // hand dragging would.
    Session::get().xdotool({"mousemove", std::to_string(left), std::to_string(y), "mousedown", "1",
                            "mousemove", std::to_string((left + right) / 2), std::to_string(y),
                            "mousemove", std::to_string(right), std::to_string(y), "mouseup", "1"});
    // The right click must wait for the selection: on the same spot without one, the shell would
    // be asked for its menu instead.
    ASSERT_TRUE(
        wait_until([&] { return run("page-100", "return String(getSelection()).length;") != 0; }));
    int before = engine_menus;
    // The middle of the dragged stretch lies on the selected text.
    click((left + right) / 2, y, 3);
    EXPECT_TRUE(wait_until([&] { return engine_menus > before; })) << "with a selection";
    EXPECT_TRUE(none_sent("browser:context"));
}

TEST_F(Events, CancelledContextMenuAndMailtoDoNothing) {
    show_fixture();
    // The listeners sit on window in the capture phase, so they see the events before the
    // paragraph's own handler. Their record proves that both clicks arrived, without which the
    // checks for silence below would say nothing.
    run("page-100", R"js(
        window.__seen = [];
        for (const type of ["contextmenu", "click"]) {
          addEventListener(type, (event) => window.__seen.push(type + " " + event.target.id), true);
        }
    )js");
    right_click("#cancelled");
    auto [x, y] = screen_point("page-100", "#mail");
    click(x, y);
    EXPECT_TRUE(wait_until([&] {
        return run("page-100", "return window.__seen;") ==
               Json({"contextmenu cancelled", "click mail"});
    })) << run("page-100", "return window.__seen;").dump();
    EXPECT_TRUE(none_sent("browser:context"));
    EXPECT_EQ(engine_menus, 0);
    EXPECT_EQ(run("page-100", "return location.href;"), server().url("/fixture"));
}

TEST_F(Events, WindowOpenReachesTheShellAndOpensNoWindow) {
    show_fixture();
    // Counts visible top-level windows only, leaving out popups such as menus and tooltips. The
    // list belongs to the caller and is freed; the windows in it do not.
    auto windows = [] {
        GList* all = gtk_window_list_toplevels();
        int count = 0;
        for (GList* each = all; each; each = each->next) {
            GtkWindow* window = GTK_WINDOW(each->data);
            if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
                gtk_widget_get_visible(GTK_WIDGET(window))) {
                ++count;
            }
        }
        g_list_free(all);
        return count;
    };
    // The host reports the windows a page asks for in order: once the second has come, the
    // shell would have heard of the first.
    auto [bx, by] = screen_point("page-100", "#open-blank");
    click(bx, by);
    auto [wx, wy] = screen_point("page-100", "#open-web");
    click(wx, wy);
    ASSERT_TRUE(wait_event("browser:open"));
    EXPECT_EQ(events("browser:open")[0][1], "https://example.com/");
    // A single event means that the about:blank window, asked for first, was not reported.
    EXPECT_EQ(events("browser:open").size(), 1u);
    EXPECT_EQ(windows(), 1);
}

// The browser's keys work wherever the focus is, and a page cannot swallow them.
TEST_F(Events, ShortcutsFromAFocusedPage) {
    struct Case {
        const char* keys;
        const char* action;
    };
    // ctrl+w has to stay last, since it closes the tab the other keys are sent to.
    const std::vector<Case> cases = {
        {"F5", "reload"},        {"shift+F5", "reload"},  {"ctrl+F5", "reload"},
        {"ctrl+r", "reload"},    {"ctrl+d", "bookmark"},  {"ctrl+shift+t", "reopen"},
        {"ctrl+j", "downloads"}, {"ctrl+w", "close-tab"},
    };
    std::string label = load_in_tab("/keys");
    ASSERT_FALSE(label.empty());
    size_t seen = 0;
    for (const Case& each : cases) {
        ASSERT_FALSE(app().web_view(label) == nullptr) << "the tab went before " << each.keys;
        auto [x, y] = screen_point(label, "#text");
        // Each round clicks the page again, so the key starts from there whatever the previous
        // action did with the focus.
        click(x, y);
        ASSERT_TRUE(wait_until([&] { return probe().has_focus(label); })) << each.keys;
        keys(each.keys);
        ASSERT_TRUE(wait_until([&] { return events("browser:shortcut").size() > seen; }))
            << each.keys;
        Json got = events("browser:shortcut");
        // One press must give one event. In the third round seen is 2, so ctrl+F5 has to bring the
        // count to exactly 3.
        EXPECT_EQ(got.size(), seen + 1) << each.keys;
        EXPECT_EQ(got.back()[1], each.action) << each.keys;
        seen = got.size();
    }
    // The last one closed the tab.
    EXPECT_TRUE(wait_until([&] { return app().web_view(label) == nullptr; }));
}

TEST_F(Events, CtrlTInAPageOpensOneTabWithTheShellFocused) {
    std::string label = load_in_tab("/keys");
    ASSERT_FALSE(label.empty());
    // Taken after the load, so the tab that load_in_tab() used is already in it.
    int tabs = tab_count();
    auto [x, y] = screen_point(label, "#text");
    click(x, y);
    ASSERT_TRUE(wait_until([&] { return probe().has_focus(label); }));
    keys("ctrl+t");
    ASSERT_TRUE(wait_event("browser:shortcut"));
    Json got = events("browser:shortcut");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][1], "new-tab");
    // The engine tells the chrome's document of its focus a little after the view has it: when a
    // page has held the focus for a while, the event may come first.
    EXPECT_TRUE(probe().has_focus("shell"));
    EXPECT_TRUE(wait_until([&] { return run("shell", "return document.hasFocus();") == true; }));
    EXPECT_TRUE(wait_until([&] { return tab_count() == tabs + 1; }));
    // A later key has passed through the shell by the time this returns, so a second tab from the
    // same ctrl+t would show in the count below.
    deliver_keys_to_shell();
    EXPECT_EQ(tab_count(), tabs + 1);
    EXPECT_EQ(events("browser:shortcut").size(), 1u);
}

TEST_F(Events, CtrlLInAPageFocusesTheAddressField) {
    std::string label = load_in_tab("/keys");
    ASSERT_FALSE(label.empty());
    auto [x, y] = screen_point(label, "#text");
    click(x, y);
    ASSERT_TRUE(wait_until([&] { return probe().has_focus(label); }));
    keys("ctrl+l");
    ASSERT_TRUE(wait_event("browser:shortcut"));
    EXPECT_EQ(events("browser:shortcut")[0][1], "address");
    // The keyboard focus has to move on three levels: to the shell's view, to its document and to
    // the field within it.
    EXPECT_TRUE(probe().has_focus("shell"));
    EXPECT_TRUE(wait_until([&] { return run("shell", "return document.hasFocus();") == true; }));
    EXPECT_TRUE(wait_until(
        [&] { return run("shell", "return document.activeElement?.id ?? null;") == "address"; }));
}

TEST_F(Events, CtrlTInTheAddressFieldRunsOnce) {
    int tabs = tab_count();
    auto [x, y] = screen_point("shell", "#address");
    click(x, y);
    ASSERT_TRUE(wait_until(
        [&] { return run("shell", "return document.activeElement?.id ?? null;") == "address"; }));
    keys("ctrl+t");
    EXPECT_TRUE(wait_until([&] { return tab_count() == tabs + 1; }));
    deliver_keys_to_shell();
    EXPECT_EQ(tab_count(), tabs + 1);
    // With the focus in the chrome the tab opens without the host's event; both together would
    // open two.
    EXPECT_TRUE(events("browser:shortcut").empty());
}

TEST_F(Events, ZoomKeysLeaveTheChromeAtItsScale) {
    WebKitWebView* chrome = probe().view("shell");
    // Zooming a page changes both numbers, so either one would give it away.
    Json before = run("shell", "return [window.devicePixelRatio, innerWidth];");
    for (const char* combo : {"ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+KP_Add"}) {
        keys(combo);
    }
    // The keys have gone through once the chrome answers again.
    EXPECT_EQ(run("shell", "return [window.devicePixelRatio, innerWidth];"), before);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(chrome), 1.0);
}

TEST_F(Events, MenuActivationsOfOtherIdentifiersSendNothing) {
    // The identifier that is known goes last: once its event has arrived, an event for one of the
    // three before it would be there too.
    for (const char* identifier : {"print", "42", "menu-1-0", "reload"}) {
        probe().backend().app_port().notify_accelerator(identifier);
    }
    ASSERT_TRUE(wait_event("browser:shortcut"));
    EXPECT_EQ(events("browser:shortcut").size(), 1u);
    EXPECT_EQ(events("browser:shortcut")[0][1], "reload");
}

}  // namespace
}  // namespace e2e
