// The browser's keys and mouse habits with real input through the X server: every key of the
// table with the focus in a page and in the chrome, where the focus goes as tabs close, change
// and load, the keys the pages keep, full screen, the find bar, and links opened in new tabs.
#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

// A page a few windows tall, to scroll with keys. The engine scrolls in steps over time, so a
// longer page would take long to cross.
std::string long_page(const std::string& title) {
    // A row is one line of 20px text with 10px of padding above and below, so sixty rows come to
    // over 2400 pixels. The test that presses ctrl+End waits for a scroll offset above 1500, which
    // a much shorter page could not reach.
    std::string rows;
    for (int row = 0; row < 60; ++row) {
        rows += "<p style=\"font:20px sans-serif;margin:0;padding:10px\">Row " +
                std::to_string(row) + "</p>";
    }
    return text_page(title, rows);
}

// The counts in the find tests come from this text: the word occurs five times when case is
// ignored, three in the first paragraph and two in the second, and twice in plain lower case. A
// change here changes "1 of 5" and "1 of 2" below.
const char* const kFindText = R"html(
  <p>Tavrolin one, TAVROLIN two, tavrolin three.</p>
  <p>Nothing here but a tavrolin and another Tavrolin.</p>
)html";

const char* const kLinkPage = R"html(
  <a id="link" href="/target" style="display:block;font:40px sans-serif;padding:20px">a link</a>
)html";

// Keys the page records, to show which ones reach it.
const char* const kKeyRecorder = R"html(
  <script>
    window.seen = [];
    addEventListener("keydown", (event) => {
      if (!["Control", "Shift", "Alt"].includes(event.key)) seen.push((event.ctrlKey ? "Ctrl+" : "") + event.key);
    });
  </script>
)html";

// The helpers drive the browser with real input and read the result back by script, in the
// chrome's document under the name "shell" or in a page under its view's label. Input takes effect
// some time after it is sent, so a test polls these readers inside wait_until instead of reading
// them once.
class Keys : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        server().page("/one", long_page("One"));
        server().page("/two", long_page("Two"));
        server().page("/three", text_page("Three"));
        server().page("/find", text_page("Find", kFindText));
        server().page("/find-two", text_page("Find two", "<p>Tavrolin, and tavrolin.</p>"));
        server().page("/links", text_page("Links", kLinkPage));
        server().page("/target", text_page("Target"));
        server().page("/keys", text_page("Keys", kKeyRecorder));
        // The image is held by the server, so this page gets its title and text but goes on
        // loading. That gives the Escape test a load it can stop after the content has come.
        server().page("/slow", text_page("Slow", "<img src=\"/never\">"));
        server().hold("/never");
        // A zoom stored by one test would zoom the next one's pages. The store's marker stays:
        // without it the chrome would take the store for one the engine threw away.
        if (run("shell",
                "const keys = Object.keys(localStorage).filter((key) => key !== 'storeMarker'); "
                "keys.forEach((key) => localStorage.removeItem(key)); return keys.length;") != 0) {
            // The reload makes the chrome start again from the emptied store, since removing the
            // keys does not undo what it has already read from them. With nothing removed, the
            // count is 0 and the reload is skipped.
            reload_shell();
            await_shell();
        }
    }

    void TearDown() override {
        // A test that ends early at a failed ASSERT can leave the window in full screen. It is put
        // back here, before the base class tears down, and the wait lets the window system finish
        // the change.
        if (probe().window()) {
            GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(probe().window()));
            if (window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN)) {
                gtk_window_unfullscreen(probe().window());
                wait_until(
                    [&] { return !(gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN); });
            }
        }
        Browser::TearDown();
    }

    void press(const std::string& selector) {
        auto [x, y] = screen_point("shell", selector);
        click(x, y);
    }

    // Clicks the page's text, which gives its view the keyboard focus.
    void focus_page(const std::string& label) {
        // No click is made if the view has the focus already. Otherwise up to four clicks go out,
        // with up to three seconds for each to take effect, and the point is worked out afresh
        // every time.
        auto focused = [&] { return probe().has_focus(label); };
        for (int attempt = 0; attempt < 4 && !focused(); ++attempt) {
            auto [x, y] = screen_point(label, "#text");
            click(x, y);
            wait_until(focused, 3s);
        }
        // ASSERT_TRUE returns from this helper alone, which is why the helper must be void. The
        // calling test records the failure and goes on with its next line.
        ASSERT_TRUE(focused()) << label << " has no focus";
    }

    // The chrome has the focus, in its document's body. A window still settling (after full
    // screen, say) can move what is clicked from under the pointer: the click goes again where it
    // is now, here and in focus_page.
    void focus_chrome() {
        // Two conditions must hold: the chrome's view has the toolkit's focus, and its document
        // knows that it has it.
        auto focused = [&] {
            return probe().has_focus("shell") &&
                   run("shell", "return document.hasFocus();") == true;
        };
        for (int attempt = 0; attempt < 4 && !focused(); ++attempt) {
            auto [x, y] = screen_point("shell", "#status");
            click(x, y);
            wait_until(focused, 3s);
        }
        ASSERT_TRUE(focused());
    }

    // The text is put after "return", so it must be a single expression and not a statement.
    Json shell_value(const std::string& expression) {
        return run("shell", "return " + expression + ";");
    }

    int current_tab() {
        // The result is 0 if no tab is marked as selected, and -1 if the script gives back
        // something other than a number.
        Json id = shell_value(
            "Number(document.querySelector('#tabs [aria-selected=true]')?.dataset.tab ?? 0)");
        return id.is_number() ? id.get<int>() : -1;
    }

    bool full_screen() {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(probe().window()));
        // The state comes from GDK, which learns of it from the window system, so it lags behind
        // the key that asked for the change. Callers wait for it.
        return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN);
    }

    double scroll_of(const std::string& label) {
        auto answer = probe().run(label, "return scrollY;", 1s);
        // Without a number from the page the result is -1, which fails tests such as "> 100" or ">
        // 0", so a poll simply tries again while a page is not ready.
        return answer && answer->is_number() ? answer->get<double>() : -1;
    }

    std::string page_path(const std::string& label) {
        auto answer = probe().run(label, "return location.pathname;", 1s);
        // The empty string stands for no answer. It equals none of the paths the tests compare
        // with, so a page between two loads is not taken for a match.
        return answer && answer->is_string() ? answer->get<std::string>() : "";
    }
};

TEST_F(Keys, CtrlWFromAFocusedPageLeavesTheKeyboardWorking) {
    std::string first = load_in_tab("/one");
    keys("ctrl+t");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    std::string second = load_in_tab("/two");
    // Different labels show that the second page has a view of its own, so that ctrl+w below
    // closes the view with the focus and leaves the other.
    ASSERT_NE(first, second);
    focus_page(second);

    keys("ctrl+w");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 1; }));
    // The closed page had the focus, so the page now shown takes it.
    EXPECT_TRUE(wait_until([&] { return probe().has_focus(first); }));

    // The view that had the focus is gone by now. That ctrl+l still reaches the address field, and
    // that typed letters land in it, shows the keyboard was not lost with it.
    keys("ctrl+l");
    ASSERT_TRUE(
        wait_until([&] { return shell_value("document.activeElement?.id ?? null") == "address"; }));
    Session::get().xdotool({"type", "--delay", "2", "typed"});
    EXPECT_TRUE(wait_until(
        [&] { return shell_value("document.getElementById('address').value") == "typed"; }));

    // Closing the last page view leaves a new tab, whose address field has the focus.
    keys("Escape");
    focus_page(first);
    keys("ctrl+w");
    // No page view is left but one tab remains, so the next ctrl+t is pressed with no page to
    // receive it.
    ASSERT_TRUE(wait_until([&] { return page_labels().empty() && tab_count() == 1; }));
    keys("ctrl+t");
    EXPECT_TRUE(wait_until([&] { return tab_count() == 2; }));
}

TEST_F(Keys, AnAddressLoadGivesThePageTheFocusAndItsKeys) {
    std::string label = load_in_tab("/one");
    ASSERT_TRUE(wait_until([&] { return probe().has_focus(label); }))
        << "the page never got the focus";
    // Next is the X name of the Page Down key, as Prior is that of Page Up. No click comes before
    // it: the focus has to come from the load itself.
    keys("Next");
    EXPECT_TRUE(wait_until([&] { return scroll_of(label) > 100; }));
    keys("ctrl+End");
    EXPECT_TRUE(wait_until([&] { return scroll_of(label) > 1500; }));
    keys("ctrl+Home");

    // The keys the browser does not take reach the page, Ctrl with them.
    std::string recorder = load_in_tab("/keys");
    ASSERT_TRUE(wait_until([&] { return probe().has_focus(recorder); }));
    // Escape is listed although the browser acts on it elsewhere, to stop a load or leave full
    // screen. Here the page has to see it as well.
    for (const char* key : {"ctrl+b", "ctrl+Home", "a", "Escape"}) {
        keys(key);
    }
    EXPECT_TRUE(wait_until([&] {
        auto seen = probe().run(recorder, "return seen;", 1s);
        // The whole array is compared, so a missing key, an extra one or a different order fails.
        // The recorder leaves out the modifier keys themselves, and ctrl+b therefore gives the one
        // entry "Ctrl+b".
        return seen && *seen == Json::array({"Ctrl+b", "Ctrl+Home", "a", "Escape"});
    })) << probe().run(recorder, "return seen;", 1s)->dump();
}

TEST_F(Keys, AFocusMovedDuringALoadStaysWhereTheUserPutIt) {
    // The page's first content comes only after the user has moved the focus.
    server().hold("/slow");
    press("#address");
    keys("ctrl+a");
    Session::get().xdotool({"type", "--delay", "2", server().url("/slow")});
    keys("Return");
    ASSERT_TRUE(wait_until([&] { return page_labels().size() == 1; }));
    press("#search");
    std::string label = page_labels().front();
    // The view must be on show before the focus is checked. Otherwise the check could pass before
    // the view's appearance had a chance to take the focus from the search field.
    ASSERT_TRUE(wait_until([&] { return probe().visible(label); }));
    ASSERT_TRUE(
        wait_until([&] { return shell_value("document.activeElement?.id ?? null") == "search"; }));
    server().release("/slow");
    // Its first content has come and gone by now; the focus stayed in the search field.
    ASSERT_TRUE(wait_until([&] { return run(label, "return document.title;") == "Slow"; }));
    // These two are read once, without a wait, because they check that nothing changed. The wait
    // for the title above is what makes the moment late enough to mean something.
    EXPECT_EQ(shell_value("document.activeElement?.id ?? null"), "search");
    EXPECT_FALSE(probe().has_focus(label));
}

// Each key of the table, with the focus in a page and in the chrome.
TEST_F(Keys, TheTableWorksFromThePageAndFromTheChrome) {
    for (bool in_page : {true, false}) {
        SCOPED_TRACE(in_page ? "focus in the page" : "focus in the chrome");
        std::string one = load_in_tab("/one");
        std::string back_target = load_in_tab("/two");
        // The same label twice means both loads went to one view, which now has /one behind /two
        // in its history. The back and forward steps below depend on that.
        ASSERT_EQ(one, back_target);
        auto focus = [&] {
            if (in_page) {
                focus_page(one);
            } else {
                focus_chrome();
            }
        };

        // Back and forward, with the keys and with the mouse's side buttons.
        focus();
        keys("alt+Left");
        EXPECT_TRUE(wait_until([&] { return page_path(one) == "/one"; }));
        // The focus is set again before alt+Right because the navigation has replaced the page in
        // the meantime.
        focus();
        keys("alt+Right");
        EXPECT_TRUE(wait_until([&] { return page_path(one) == "/two"; }));
        auto [x, y] = in_page ? screen_point(one, "#text") : screen_point("shell", "#status");
        // X numbers the side buttons 8 for back and 9 for forward. They act at the pointer, so the
        // point lies in the page or in the status bar according to the pass.
        click(x, y, 8);
        EXPECT_TRUE(wait_until([&] { return page_path(one) == "/one"; }));
        click(x, y, 9);
        EXPECT_TRUE(wait_until([&] { return page_path(one) == "/two"; }));

        // Zoom through the status bar's steps, stored like its choice.
        focus();
        keys("ctrl+plus");
        EXPECT_TRUE(wait_until(
            [&] { return shell_value("document.getElementById('zoom').value") == "1.25"; }));
        // Two steps down from 1.25 pass through 1 and end at 0.75. One wait after both is enough,
        // as the value sought is the last one.
        keys("ctrl+minus");
        keys("ctrl+minus");
        EXPECT_TRUE(wait_until(
            [&] { return shell_value("document.getElementById('zoom').value") == "0.75"; }));
        keys("ctrl+0");
        EXPECT_TRUE(wait_until(
            [&] { return shell_value("document.getElementById('zoom').value") == "1"; }));
        // Local storage holds strings, so the value is compared with "1" and not with a number.
        EXPECT_EQ(shell_value("localStorage.getItem('pageZoom')"), "1");

        // Tabs: two more, then round them with every key.
        keys("ctrl+t");
        keys("ctrl+t");
        ASSERT_TRUE(wait_until([&] { return tab_count() == 3; }));
        Json ids = run("shell",
                       "return [...document.querySelectorAll('#tabs [role=tab]')].map((t) => "
                       "Number(t.dataset.tab));");
        ASSERT_EQ(ids.size(), 3u);
        // The ids are in the order of the tab strip: a is the tab with the page, b and c are the
        // new tabs opened after it.
        int a = ids[0], b = ids[1], c = ids[2];
        auto selects = [&](const char* combo, int id) {
            // In the page pass the key must come from the page, so the page is focused first
            // whenever its tab is current. The two new tabs have no page to focus.
            if (in_page && current_tab() == a) {
                focus_page(one);
            }
            keys(combo);
            EXPECT_TRUE(wait_until([&] { return current_tab() == id; })) << combo;
        };
        // This sets a known start, as the last tab opened is not a. From a the keys then go to b,
        // c, a, c, b, c, b and a: ctrl+Tab wraps from the last tab to the first, ctrl+shift+Tab
        // wraps back, and ctrl+9 takes the last of three tabs.
        keys("ctrl+1");
        EXPECT_TRUE(wait_until([&] { return current_tab() == a; }));
        selects("ctrl+Tab", b);
        selects("ctrl+9", c);
        selects("ctrl+Tab", a);
        selects("ctrl+shift+Tab", c);
        selects("ctrl+Prior", b);
        selects("ctrl+Next", c);
        selects("ctrl+2", b);
        selects("ctrl+1", a);
        // Three closes for three tabs leave one new tab without a page view, which is the state
        // the next pass starts from.
        keys("ctrl+w");
        keys("ctrl+w");
        keys("ctrl+w");
        ASSERT_TRUE(wait_until([&] { return page_labels().empty() && tab_count() == 1; }));
    }
}

TEST_F(Keys, EscapeStopsALoadFromThePageAndFromTheChrome) {
    for (bool in_page : {true, false}) {
        SCOPED_TRACE(in_page ? "focus in the page" : "focus in the chrome");
        press("#address");
        keys("ctrl+a");
        // The bool becomes 1 or 0, so the passes load /slow?1 and /slow?0, two different addresses
        // with the same path.
        Session::get().xdotool(
            {"type", "--delay", "2", server().url("/slow?" + std::to_string(in_page))});
        keys("Return");
        ASSERT_TRUE(wait_until([&] { return page_labels().size() == 1; }));
        std::string label = page_labels().front();
        ASSERT_TRUE(wait_until([&] { return run(label, "return document.title;") == "Slow"; }));
        // A load typed in the address field hands its page the focus once its content comes: a
        // focus moved before then is taken back.
        ASSERT_TRUE(wait_until([&] { return probe().has_focus(label); }));
        // The stop button serves as the sign of a load: enabled while the held image keeps the
        // page loading, disabled once Escape has ended it. Without this check the wait below could
        // pass with no load to stop.
        ASSERT_EQ(shell_value("document.getElementById('stop').disabled"), false) << "not loading";
        if (in_page) {
            focus_page(label);
        } else {
            focus_chrome();
        }
        keys("Escape");
        EXPECT_TRUE(wait_until(
            [&] { return shell_value("document.getElementById('stop').disabled") == true; }));
        // The next pass takes the single label in page_labels() for its own page, so this one has
        // to be gone first.
        keys("ctrl+w");
        ASSERT_TRUE(wait_until([&] { return page_labels().empty(); }));
    }
}

TEST_F(Keys, F11FillsTheScreenAndTheBarsComeBackAtTheTopEdge) {
    std::string label = load_in_tab("/one");
    // The size to fill is that of the monitor the window is on.
    GdkRectangle monitor{};
    gdk_monitor_get_geometry(
        gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                          gtk_widget_get_window(GTK_WIDGET(probe().window()))),
        &monitor);
    int screen_width = monitor.width;
    int screen_height = monitor.height;
    for (bool in_page : {true, false}) {
        SCOPED_TRACE(in_page ? "focus in the page" : "focus in the chrome");
        if (in_page) {
            focus_page(label);
        } else {
            focus_chrome();
        }
        keys("F11");
        ASSERT_TRUE(wait_until([&] { return full_screen(); }));
        // Window and page are checked together, since the window can reach its full size before
        // the bars have gone. Four pixels are allowed at the top and in the height.
        EXPECT_TRUE(wait_until([&] {
            GdkRectangle page = probe().allocation(label);
            GdkRectangle frame = probe().window_frame();
            return frame.width == screen_width && frame.height == screen_height && page.y <= 4 &&
                   page.height >= screen_height - 4;
        })) << "the page does not fill the screen";
        // The pointer at the top edge brings the bars back; away from them, they go again.
        Session::get().xdotool({"mousemove", std::to_string(screen_width / 2), "0"});
        // The page's top edge shows where the bars are: above 60 pixels they are on show and push
        // the page down, at 4 or less they are away.
        EXPECT_TRUE(wait_until([&] { return probe().allocation(label).y > 60; }));
        Session::get().xdotool(
            {"mousemove", std::to_string(screen_width / 2), std::to_string(screen_height / 2)});
        EXPECT_TRUE(wait_until([&] { return probe().allocation(label).y <= 4; }));
        // The page pass leaves with F11 and the chrome pass with Escape. Escape from the page
        // follows after the loop.
        keys(in_page ? "F11" : "Escape");
        EXPECT_TRUE(wait_until([&] { return !full_screen(); }));
        EXPECT_TRUE(wait_until([&] { return probe().allocation(label).y > 60; }))
            << "the bars stay away";
    }
    // Escape from the page leaves full screen too.
    focus_page(label);
    keys("F11");
    ASSERT_TRUE(wait_until([&] { return full_screen(); }));
    // If entering full screen moved the focus, this takes it back, so that Escape is really
    // pressed in the page.
    focus_page(label);
    keys("Escape");
    EXPECT_TRUE(wait_until([&] { return !full_screen(); }));
}

TEST_F(Keys, FindCountsAndMovesBetweenMatches) {
    std::string label = load_in_tab("/find");
    for (bool in_page : {true, false}) {
        SCOPED_TRACE(in_page ? "focus in the page" : "focus in the chrome");
        if (in_page) {
            focus_page(label);
        } else {
            focus_chrome();
        }
        keys("ctrl+f");
        ASSERT_TRUE(wait_until(
            [&] { return shell_value("document.activeElement?.id ?? null") == "find-text"; }));
        // The field may still hold the word from the first pass. Selecting it makes the typing
        // replace it instead of adding to it.
        keys("ctrl+a");
        Session::get().xdotool({"type", "--delay", "2", "tavrolin"});
        auto count_is = [&](const std::string& text) {
            return wait_until([&] {
                return shell_value("document.getElementById('find-count').textContent") == text;
            });
        };
        EXPECT_TRUE(count_is("1 of 5"));
        keys("Return");
        EXPECT_TRUE(count_is("2 of 5"));
        keys("F3");
        EXPECT_TRUE(count_is("3 of 5"));
        // From 3 these two steps go back through 2 to 1, one with Return and one with F3. The next
        // step back wraps to 5, and Return wraps forward to 1.
        keys("shift+Return");
        keys("shift+F3");
        EXPECT_TRUE(count_is("1 of 5"));
        keys("shift+F3");
        EXPECT_TRUE(count_is("5 of 5")) << "no wrap at the top";
        keys("Return");
        EXPECT_TRUE(count_is("1 of 5")) << "no wrap at the end";
        // The engine selects the match it moved to.
        EXPECT_TRUE(wait_until([&] {
            // The current match may be written in any case, so the selection is lowered before it
            // is compared.
            auto selected = probe().run(label, "return String(getSelection()).toLowerCase();", 1s);
            return selected && *selected == "tavrolin";
        }));

        // With case respected, the two lower-case words remain of the five, and the count starts
        // again at the first. The second press ignores case again.
        press("#find-case");
        EXPECT_TRUE(count_is("1 of 2"));
        press("#find-case");
        EXPECT_TRUE(count_is("1 of 5"));
        press("#find-text");
        // The click can put the caret anywhere in the word. End moves it behind the last letter,
        // so the x makes "tavrolinx", which the page does not contain, and BackSpace later removes
        // just that x.
        keys("End");
        Session::get().xdotool({"type", "--delay", "2", "x"});
        EXPECT_TRUE(count_is("No matches"));
        // No particular colour is asked for, just that the field is no longer plain white when
        // nothing matches.
        EXPECT_NE(
            shell_value("getComputedStyle(document.getElementById('find-text')).backgroundColor"),
            "rgb(255, 255, 255)");
        keys("BackSpace");
        EXPECT_TRUE(count_is("1 of 5"));

        keys("Escape");
        EXPECT_TRUE(wait_until(
            [&] { return shell_value("document.getElementById('find-bar').hidden") == true; }));
        // This holds for the chrome pass too: closing the bar gives the focus to the page
        // searched, not to where it was before ctrl+f.
        EXPECT_TRUE(wait_until([&] { return probe().has_focus(label); }))
            << "the page did not get the focus back";
    }
}

TEST_F(Keys, CtrlWithTheWheelOverThePageZoomsItThroughTheSteps) {
    std::string label = load_in_tab("/one");
    auto [x, y] = screen_point(label, "#text");
    auto zoom_is = [&](const char* value) {
        return wait_until(
            [&] { return shell_value("document.getElementById('zoom').value") == value; });
    };
    auto wheel = [&](const char* button, bool ctrl) {
        // Pointer, key and wheel go out in one call, in this order. The wheel then turns over the
        // page while Ctrl is down, and Ctrl is released before anything else is sent. In X, button
        // 4 is the wheel up and button 5 the wheel down.
        std::vector<std::string> args{"mousemove", std::to_string(x), std::to_string(y)};
        if (ctrl) {
            args.insert(args.end(), {"keydown", "ctrl", "click", button, "keyup", "ctrl"});
        } else {
            args.insert(args.end(), {"click", button});
        }
        Session::get().xdotool(args);
    };
    // From 1 one step up gives 1.25, and two down give 0.75. The start at 1 relies on SetUp having
    // cleared a stored zoom.
    wheel("4", true);
    EXPECT_TRUE(zoom_is("1.25"));
    wheel("5", true);
    wheel("5", true);
    EXPECT_TRUE(zoom_is("0.75"));
    // The status bar's value alone could change without the page, so the engine's own zoom level
    // is read as well.
    EXPECT_TRUE(
        wait_until([&] { return webkit_web_view_get_zoom_level(probe().view(label)) == 0.75; }));
    EXPECT_TRUE(
        wait_until([&] { return shell_value("localStorage.getItem('pageZoom')") == "0.75"; }));
    // Without Ctrl the wheel scrolls the page and leaves its zoom.
    for (int step = 0; step < 3; ++step) {
        wheel("5", false);
    }
    EXPECT_TRUE(wait_until([&] { return scroll_of(label) > 0; }));
    // Checked after the scroll has been seen, when the wheel has certainly been handled.
    EXPECT_EQ(shell_value("document.getElementById('zoom').value"), "0.75");
}

TEST_F(Keys, AnOpenFindBarFollowsThePageAsItNavigates) {
    std::string label = load_in_tab("/find");
    focus_page(label);
    keys("ctrl+f");
    ASSERT_TRUE(wait_until(
        [&] { return shell_value("document.activeElement?.id ?? null") == "find-text"; }));
    Session::get().xdotool({"type", "--delay", "2", "tavrolin"});
    auto count_is = [&](const std::string& text) {
        return wait_until([&] {
            return shell_value("document.getElementById('find-count').textContent") == text;
        });
    };
    ASSERT_TRUE(count_is("1 of 5"));
    // The second match is made current so that "1 of 2" on the next page shows a fresh start and
    // not a position carried over.
    keys("Return");
    ASSERT_TRUE(count_is("2 of 5"));
    // The page goes elsewhere by itself, as a link or a script takes it.
    auto marked = [&](const std::string& text) {
        return wait_until([&] {
            auto selected = probe().run(label, "return String(getSelection()).toLowerCase();", 1s);
            return selected && *selected == text;
        });
    };
    // The script returns null so that it ends with a plain value and not with the result of the
    // assignment.
    run(label, "location.href = '/find-two'; return null;");
    EXPECT_TRUE(count_is("1 of 2"));
    EXPECT_EQ(page_path(label), "/find-two");
    EXPECT_TRUE(marked("tavrolin")) << "the new page's first match is not selected";
    keys("Return");
    EXPECT_TRUE(count_is("2 of 2"));
    run(label, "location.href = '/three'; return null;");
    // The bar stays open with its word even on a page without a match, and says so instead of
    // keeping the last count.
    EXPECT_TRUE(count_is("No matches"));
    EXPECT_EQ(page_path(label), "/three");
}

TEST_F(Keys, MiddleAndCtrlClicksOpenLinksInNewTabs) {
    std::string label = load_in_tab("/links");
    int opener = current_tab();
    auto [x, y] = screen_point(label, "#link");

    click(x, y, 2);
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    EXPECT_EQ(current_tab(), opener) << "a middle-click brings its tab to the front";
    EXPECT_EQ(page_path(label), "/links");
    std::string background;
    // The new view is found by its path, leaving out the opener. The path is empty or different
    // until the page has loaded, hence the poll; the label found is kept for the visibility check.
    EXPECT_TRUE(wait_until([&] {
        for (const auto& each : page_labels()) {
            if (each != label && page_path(each) == "/target") {
                background = each;
                return true;
            }
        }
        return false;
    }));
    EXPECT_FALSE(probe().visible(background));

    Session::get().xdotool({"mousemove", std::to_string(x), std::to_string(y), "keydown", "ctrl",
                            "click", "1", "keyup", "ctrl"});
    ASSERT_TRUE(wait_until([&] { return tab_count() == 3; }));
    EXPECT_EQ(current_tab(), opener);
    // Opened behind the current tab, each after the one it opened before.
    Json titles = run("shell",
                      "return [...document.querySelectorAll('#tabs [role=tab]')].map((t) => "
                      "Number(t.dataset.tab));");
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], opener);

    // With Shift added to Ctrl the new tab comes to the front, the opposite of the two clicks
    // before.
    Session::get().xdotool({"mousemove", std::to_string(x), std::to_string(y), "keydown",
                            "ctrl+shift", "click", "1", "keyup", "ctrl+shift"});
    ASSERT_TRUE(wait_until([&] { return tab_count() == 4; }));
    EXPECT_TRUE(wait_until([&] { return current_tab() != opener; }))
        << "Shift+Ctrl+click stays behind";

    // The middle button on a tab closes it.
    auto [tx, ty] =
        screen_point("shell", "#tabs .tab[data-id=\"" + std::to_string(opener) + "\"] .tab-select");
    // The opener is in the background by now, so this closes a tab that is not the current one.
    // Its web view must go as well, not just its entry in the strip.
    click(tx, ty, 2);
    EXPECT_TRUE(wait_until([&] { return tab_count() == 3; }));
    EXPECT_TRUE(wait_until([&] { return !app().has_web_view(label); }));
}

TEST_F(Keys, TheLinkMenuOpensALinkInANewTabBehind) {
    std::string label = load_in_tab("/links");
    int opener = current_tab();
    auto [x, y] = screen_point(label, "#link");
    click(x, y, 3);
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    auto labels = menu_labels(menu);
    // After the engine's entries for the link, beside the one that saves it.
    auto entry_at = std::find(labels.begin(), labels.end(), "Open link in new tab");
    ASSERT_NE(entry_at, labels.end()) << ::testing::PrintToString(labels);
    // If the saving entry is missing, find returns the end, which is not before entry_at, so its
    // absence fails here too.
    EXPECT_LT(std::find(labels.begin(), labels.end(), "Save target as\u2026"), entry_at)
        << ::testing::PrintToString(labels);
    // An engine entry for the link further down would contain "Link" with a capital, so finding
    // none shows that the added entry comes after that group.
    for (auto at = entry_at + 1; at != labels.end(); ++at) {
        EXPECT_EQ(at->find("Link"), std::string::npos) << ::testing::PrintToString(labels);
    }
    GtkWidget* entry = menu_entry(menu, "Open link in new tab");
    // The entry is chosen with a real click at its place on the screen, as a user would, and the
    // menu must then close by itself.
    auto [ex, ey] = entry_point(entry);
    click(ex, ey);
    EXPECT_TRUE(await_no_menu());
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    EXPECT_EQ(current_tab(), opener);
    EXPECT_EQ(page_path(label), "/links");
    EXPECT_TRUE(wait_until([&] {
        for (const auto& each : page_labels()) {
            if (each != label && page_path(each) == "/target") {
                // The tab must hold the link's target and stay hidden. While no view has reached
                // /target, the poll goes on.
                return !probe().visible(each);
            }
        }
        return false;
    }));
    EXPECT_TRUE(probe().visible(label));
}

}  // namespace
}  // namespace e2e
