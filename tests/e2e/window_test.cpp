// Window operations under a real window manager: they settle once it has applied them, and the
// caption's controls and drag region act on the window.
#include <string>

#include "harness.h"

namespace e2e {
namespace {

class Window : public Browser {
protected:
    bool iconified() {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(probe().window()));
        return gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED;
    }
    // How round the chrome's top-left corner is drawn.
    std::string corner() {
        Json radius = run("shell", "return getComputedStyle(document.body).borderTopLeftRadius;");
        return radius.is_string() ? radius.get<std::string>() : "";
    }
    Json caption_state() {
        return run("shell", R"js(
            const button = document.getElementById("window-maximize");
            return [button.title, button.getAttribute("aria-label"),
                    document.documentElement.getAttribute("data-maximized")];
        )js");
    }
};

TEST_F(Window, ToggleMaximizeSettlesBeforeTheQueryThatFollows) {
    EXPECT_EQ(run("shell",
                  "await tavrolinHost.window.toggleMaximize(); return await "
                  "tavrolinHost.window.isMaximized();"),
              true);
    EXPECT_TRUE(maximized());
    EXPECT_EQ(run("shell",
                  "await tavrolinHost.window.toggleMaximize(); return await "
                  "tavrolinHost.window.isMaximized();"),
              false);
    EXPECT_FALSE(maximized());
}

TEST_F(Window, MinimizeSettlesOnceMinimized) {
    run("shell", "await tavrolinHost.window.minimize();");
    EXPECT_TRUE(iconified());
    gtk_window_deiconify(probe().window());
    gtk_window_present(probe().window());
    EXPECT_TRUE(wait_until([&] { return !iconified(); }));
}

TEST_F(Window, MaximizeButtonMaximizesAndRestores) {
    EXPECT_NE(corner(), "0px");
    auto [x, y] = screen_point("shell", "#window-maximize");
    click(x, y);
    ASSERT_TRUE(wait_until([&] { return maximized(); }));
    EXPECT_TRUE(wait_until([&] {
        return caption_state() == Json({"Restore", "Restore", "true"});
    })) << caption_state().dump();
    EXPECT_EQ(corner(), "0px") << "the corners stay round";
    // The chrome fills the grown window by itself.
    EXPECT_TRUE(wait_until([&] {
        GdkRectangle frame = probe().window_frame();
        GdkRectangle chrome = probe().allocation("shell");
        return chrome.x == 0 && chrome.y == 0 && chrome.width == frame.width &&
               chrome.height == frame.height && frame.width > 1160;
    }));
    auto [rx, ry] = screen_point("shell", "#window-maximize");
    click(rx, ry);
    ASSERT_TRUE(wait_until([&] { return !maximized(); }));
    EXPECT_TRUE(wait_until([&] { return caption_state()[0] == "Maximize"; }))
        << caption_state().dump();
    EXPECT_EQ(caption_state()[1], "Maximize");
    EXPECT_NE(corner(), "0px");
}

// The button's tooltip and the corners follow a change the shell did not ask for itself, however
// late the window manager's state lands after the resize.
TEST_F(Window, DoublePressOnTheCaptionTogglesMaximizeAndTheCaptionFollows) {
    auto [x, y] = screen_point("shell", "#caption-title");
    click(x, y, 1, 2);
    EXPECT_TRUE(wait_until([&] { return maximized(); }));
    EXPECT_TRUE(wait_until([&] {
        return caption_state() == Json({"Restore", "Restore", "true"});
    })) << caption_state().dump();
    EXPECT_EQ(corner(), "0px");
    // Away from the first presses, so that the engine counts a new double press.
    auto [mx, my] = screen_point("shell", "#caption-title");
    click(mx + 12, my, 1, 2);
    EXPECT_TRUE(wait_until([&] { return !maximized(); }));
    EXPECT_TRUE(wait_until([&] {
        return caption_state() == Json({"Maximize", "Maximize", "false"});
    })) << caption_state().dump();
}

// Some window managers resize first and report the new state after: the caption must still end
// up with the state the window went to, though no resize follows the report.
TEST_F(Window, AStateReportedAfterTheResizeReachesTheCaption) {
    GtkWidget* widget = GTK_WIDGET(probe().window());
    auto report = [&](GdkWindowState now) {
        GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
        event->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->window_state.changed_mask = GDK_WINDOW_STATE_MAXIMIZED;
        event->window_state.new_window_state = now;
        gboolean handled = FALSE;
        g_signal_emit_by_name(widget, "window-state-event", event, &handled);
        gdk_event_free(event);
    };
    GdkWindowState before = gdk_window_get_state(gtk_widget_get_window(widget));
    ASSERT_TRUE(wait_until([&] { return caption_state()[0] == "Maximize"; }));
    report(GdkWindowState(before | GDK_WINDOW_STATE_MAXIMIZED));
    EXPECT_TRUE(wait_until([&] {
        return caption_state() == Json({"Restore", "Restore", "true"});
    })) << caption_state().dump();
    report(before);
    EXPECT_TRUE(wait_until([&] {
        return caption_state() == Json({"Maximize", "Maximize", "false"});
    })) << caption_state().dump();
}

// The window manager maximizes and restores on its own (a key of its own, a drag to the edge).
TEST_F(Window, AChangeMadeByTheWindowManagerReachesTheCaption) {
    gtk_window_maximize(probe().window());
    ASSERT_TRUE(wait_until([&] { return maximized(); }));
    EXPECT_TRUE(wait_until([&] {
        return caption_state() == Json({"Restore", "Restore", "true"});
    })) << caption_state().dump();
    gtk_window_unmaximize(probe().window());
    ASSERT_TRUE(wait_until([&] { return !maximized(); }));
    EXPECT_TRUE(wait_until([&] {
        return caption_state() == Json({"Maximize", "Maximize", "false"});
    })) << caption_state().dump();
}

// The window has no system frame, yet its edges and corners resize it as a frame's would, and a
// drag there never reaches the chrome's text; a maximized window keeps its size.
TEST_F(Window, DraggingAnEdgeOrACornerResizesTheWindow) {
    struct Case {
        const char* where;
        double fx, fy;  // the press, as a fraction of the frame; 0 and 1 land 2 px inside
        int dx, dy;
        int grow_width, grow_height;  // the sign the change must have
    };
    const Case cases[] = {
        {"right edge", 1, 0.5, 60, 0, 1, 0},
        {"bottom edge", 0.5, 1, 0, 50, 0, 1},
        {"left edge", 0, 0.5, -40, 0, 1, 0},
        {"top edge", 0.5, 0, 0, -30, 0, 1},
        {"bottom-right corner", 1, 1, -50, -40, -1, -1},
    };
    auto press_point = [](double f, int start, int size) {
        return f <= 0 ? start + 2 : f >= 1 ? start + size - 3 : start + static_cast<int>(f * size);
    };
    // The window manager takes over only once the press has been handled, so each move waits a
    // moment for the window to follow.
    auto drag = [&](int x, int y, int dx, int dy) {
        GdkRectangle start = probe().window_frame();
        auto changed = [&] {
            GdkRectangle now = probe().window_frame();
            return now.width != start.width || now.height != start.height;
        };
        Session::get().xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        Session::get().xdotool({"mousedown", "1"});
        // On a loaded machine the press may be handled after the first moves have gone by:
        // the last ones go again, back and forth, until the window follows.
        for (int step = 1; step <= 20; ++step) {
            int at = step <= 10 ? step : 9 + step % 2;
            Session::get().xdotool(
                {"mousemove", std::to_string(x + dx * at / 10), std::to_string(y + dy * at / 10)});
            if (wait_until(changed, 100ms) && step >= 10) {
                break;
            }
        }
        Session::get().xdotool({"mousemove", std::to_string(x + dx), std::to_string(y + dy)});
        wait_until(changed, 500ms);
        Session::get().xdotool({"mouseup", "1"});
    };
    auto sign = [](int value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    // The window manager may still be applying the last drag: start each from a still frame.
    auto settle = [&] {
        for (int tries = 0; tries < 20; ++tries) {
            GdkRectangle was = probe().window_frame();
            wait_until([] { return false; }, 150ms);
            GdkRectangle now = probe().window_frame();
            if (now.x == was.x && now.y == was.y && now.width == was.width &&
                now.height == was.height) {
                return;
            }
        }
    };
    for (const Case& c : cases) {
        settle();
        GdkRectangle before = probe().window_frame();
        int x = press_point(c.fx, before.x, before.width);
        int y = press_point(c.fy, before.y, before.height);
        drag(x, y, c.dx, c.dy);
        EXPECT_TRUE(wait_until([&] {
            GdkRectangle after = probe().window_frame();
            return sign(after.width - before.width) == c.grow_width &&
                   sign(after.height - before.height) == c.grow_height;
        })) << c.where
            << ": " << before.width << "x" << before.height << " became "
            << probe().window_frame().width << "x" << probe().window_frame().height;
        EXPECT_EQ(run("shell", "return String(getSelection());"), "") << c.where;
    }

    gtk_window_maximize(probe().window());
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    ASSERT_TRUE(
        wait_until([&] { return maximized() && probe().window_frame().width == area.width; }));
    GdkRectangle full = probe().window_frame();
    drag(full.x + full.width - 2, full.y + full.height / 2, -80, 0);
    deliver_events();
    EXPECT_TRUE(maximized());
    EXPECT_EQ(probe().window_frame().width, full.width)
        << full.x << "," << full.y << " " << full.width << "x" << full.height << " pressed at "
        << full.x + full.width - 2;
}

TEST_F(Window, DraggingTheCaptionMovesTheWindowButAButtonDoesNot) {
    // Presses, then moves the pointer in steps until the window follows (or a bound passes),
    // then to 120, 60 from the press, and lets go.
    auto drag = [&](const std::string& selector) {
        auto [x, y] = screen_point("shell", selector);
        GdkRectangle start = probe().window_frame();
        Session::get().xdotool(
            {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
        for (int step = 1; step <= 10; ++step) {
            Session::get().xdotool(
                {"mousemove", std::to_string(x + 4 * step), std::to_string(y + 2 * step)});
            if (wait_until([&] { return probe().window_frame().x != start.x; }, 150ms)) {
                break;
            }
        }
        Session::get().xdotool({"mousemove", std::to_string(x + 120), std::to_string(y + 60)});
        wait_until([&] { return probe().window_frame().x == start.x + 120; }, 1000ms);
        Session::get().xdotool({"mouseup", "1"});
    };
    GdkRectangle before = probe().window_frame();
    drag("#window-minimize");
    // The caption's drag below also settles this one: a window this drag had moved or
    // minimized, however late, would not end where that drag leaves it.
    EXPECT_FALSE(iconified());
    GdkRectangle still = probe().window_frame();
    EXPECT_EQ(still.x, before.x);
    EXPECT_EQ(still.y, before.y);
    drag("#caption-title");
    EXPECT_TRUE(wait_until([&] {
        GdkRectangle moved = probe().window_frame();
        return moved.x == before.x + 120 && moved.y == before.y + 60;
    })) << "at "
        << probe().window_frame().x << "," << probe().window_frame().y << " from " << before.x
        << "," << before.y;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Ends the window, so it runs in a program of its own. A window that stays fails the test at once:
// the run at its end would otherwise go on until the suite's time is up.
class Closing : public Browser {};

TEST_F(Closing, CloseClickedWhileALoadIsQueuedEndsTheRunWithStatusZero) {
    server().page("/one", text_page("One"));
    auto [ax, ay] = screen_point("shell", "#address");
    auto [cx, cy] = screen_point("shell", "#window-close");
    click(ax, ay);
    ASSERT_TRUE(wait_until(
        [&] { return run("shell", "return document.activeElement?.id ?? null;") == "address"; }));
    Session::get().xdotool({"type", "--delay", "2", server().url("/one?closing")});
    // Enter queues the load; the close comes right behind it.
    Session::get().xdotool(
        {"key", "Return", "mousemove", std::to_string(cx), std::to_string(cy), "click", "1"});
    ASSERT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
    EXPECT_TRUE(app().labels().empty());
    EXPECT_EQ(app().run(), 0);
}

// The window manager's close tells the chrome first, so that it can store what it keeps; a chrome
// that hangs over it does not keep the window, which is out of sight at once.
class WindowManagerClose : public Browser {};

TEST_F(WindowManagerClose, GoesEvenWhenTheChromeHangsOverIt) {
    run("shell", R"js(
        await tavrolinHost.listen("framework:window-closing", () => {
          const end = Date.now() + 20000;
          while (Date.now() < end) {}
        });
    )js");
    keys("alt+F4");
    GtkWindow* window = probe().window();
    EXPECT_TRUE(wait_until([&] {
        return probe().window() == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window));
    })) << "the window is still shown";
    ASSERT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
    EXPECT_EQ(app().run(), 0);
}

}  // namespace
}  // namespace e2e
