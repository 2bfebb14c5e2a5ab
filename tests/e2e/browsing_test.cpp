// Browsing as a user does it in the real program: tabs opened, switched and closed, back and
// forward, the zoom, a link opening a new tab, and the page view following the window's size.
#include <cmath>
#include <string>

#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

const char* const kLinks = R"html(
  <a id="blank" href="/two" target="_blank" style="font-size:40px">in a new tab</a>
)html";

class Browsing : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        server().page("/one", text_page("One"));
        server().page("/two", text_page("Two"));
        server().page("/links", text_page("Links", kLinks));
        // Stored choices outlive a reload of the chrome: a zoom chosen in one test would zoom the
        // next one's pages, and its clicks would miss. The store's marker stays: without it the
        // chrome would take the store for one the engine threw away.
        if (run("shell",
                "const keys = Object.keys(localStorage).filter((key) => key !== 'storeMarker'); "
                "keys.forEach((key) => localStorage.removeItem(key)); return keys.length;") != 0) {
            reload_shell();
            await_shell();
        }
    }

    void press(const std::string& selector) {
        auto [x, y] = screen_point("shell", selector);
        click(x, y);
    }

    // The viewport element as the chrome lays it out now, rounded outward to whole pixels.
    GdkRectangle viewport() {
        Json rect = run("shell",
                        "const r = document.getElementById('viewport').getBoundingClientRect(); "
                        "return [r.left, r.top, r.right, r.bottom];");
        if (!rect.is_array()) {
            return {};
        }
        int left = static_cast<int>(std::floor(rect[0].get<double>()));
        int top = static_cast<int>(std::floor(rect[1].get<double>()));
        return {left, top, static_cast<int>(std::ceil(rect[2].get<double>())) - left,
                static_cast<int>(std::ceil(rect[3].get<double>())) - top};
    }

    // The page view is shown and covers the viewport element exactly; every other is hidden.
    ::testing::AssertionResult on_viewport(const std::string& label) {
        GdkRectangle want{};
        GdkRectangle got{};
        bool held = wait_until([&] {
            want = viewport();
            got = probe().allocation(label);
            for (const auto& other : page_labels()) {
                if (other != label && probe().visible(other)) {
                    return false;
                }
            }
            return probe().visible(label) && got.x == want.x && got.y == want.y &&
                   got.width == want.width && got.height == want.height;
        });
        if (held) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << label << (probe().visible(label) ? " shown" : " hidden") << " at " << got.x << ","
               << got.y << " " << got.width << "x" << got.height << ", the viewport at " << want.x
               << "," << want.y << " " << want.width << "x" << want.height;
    }

    // Where the page's own document is, without the query a load adds.
    std::string page_path(const std::string& label) {
        Json path = run(label, "return location.pathname;");
        return path.is_string() ? path.get<std::string>() : "";
    }

    // A script sent to a document on its way out is never answered: ask again rather than wait.
    bool shows(const std::string& label, const std::string& path) {
        return wait_until([&] {
            auto answer =
                probe().run(label, "return [location.pathname, document.readyState];", 500ms);
            return answer && *answer == Json::array({path, "complete"});
        });
    }

    // The field shows the current address; a user selects it to type over it.
    void clear_address() {
        press("#address");
        keys("ctrl+a");
        keys("BackSpace");
        EXPECT_TRUE(wait_until([&] { return address_field().empty(); }));
    }

    std::string address_field() {
        Json value = run("shell", "return document.getElementById('address').value;");
        return value.is_string() ? value.get<std::string>() : "";
    }
};

TEST_F(Browsing, TabsOpenSwitchAndClose) {
    std::string first = load_in_tab("/one");
    ASSERT_FALSE(first.empty());
    press("#new-tab");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    // The new tab shows its start page until an address is typed: no page view covers it.
    EXPECT_TRUE(wait_until([&] { return !probe().visible(first); }));
    std::string second = load_in_tab("/two");
    ASSERT_FALSE(second.empty());
    ASSERT_NE(first, second);
    EXPECT_TRUE(on_viewport(second));

    for (const std::string& label : {first, second, first}) {
        press("#tabs [data-tab='" + label.substr(5) + "']");
        EXPECT_TRUE(on_viewport(label));
        EXPECT_TRUE(wait_until([&] {
            return run("shell",
                       "return document.querySelector('#tabs [aria-selected=true]')?.dataset.tab "
                       "?? null;") == label.substr(5);
        }));
    }
    EXPECT_EQ(page_path(first), "/one");
    EXPECT_EQ(page_path(second), "/two");

    // Closing the current tab shows the one after it, and its page view goes.
    press("#tabs [data-id='" + first.substr(5) + "'] .tab-close");
    EXPECT_TRUE(wait_until([&] { return tab_count() == 1; }));
    EXPECT_TRUE(wait_until([&] { return page_labels() == std::vector<std::string>{second}; }));
    EXPECT_TRUE(on_viewport(second));
}

// A new tab takes the view kept ready for it, and behaves as a view made for it would: it loads,
// has no history, closes; the kept view is never a tab, never shown, holds no page.
TEST_F(Browsing, NewTabTakesTheViewKeptReadyAndBehavesAsBefore) {
    auto& backend = probe().backend();
    ASSERT_TRUE(backend.keeps_spare_child());
    std::string first = load_in_tab("/one");
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(wait_until([&] { return backend.spare_child_ready(); }, 30s))
        << "no view was made ready";
    WebKitWebView* spare = backend.spare_child_view();
    auto out_of_sight = [](WebKitWebView* view) {
        return !gtk_widget_get_visible(GTK_WIDGET(view)) &&
               !gtk_widget_get_mapped(GTK_WIDGET(view));
    };
    EXPECT_TRUE(out_of_sight(spare));
    const char* uri = webkit_web_view_get_uri(spare);
    EXPECT_TRUE(!uri || std::string(uri) == "about:blank") << uri;
    EXPECT_EQ(tab_count(), 1);
    EXPECT_EQ(page_labels(), std::vector<std::string>{first});

    press("#new-tab");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    std::string second = load_in_tab("/two");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(probe().view(second), spare) << "the new tab made a view of its own";
    EXPECT_TRUE(on_viewport(second));
    EXPECT_EQ(page_path(second), "/two");
    auto state = invoke("page_state", {{"id", std::stoul(second.substr(5))}});
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ((*state)["canGoBack"], false);
    EXPECT_EQ((*state)["canGoForward"], false);
    EXPECT_EQ(run("shell", "return document.getElementById('back').disabled;"), true);
    EXPECT_EQ(webkit_back_forward_list_get_length(webkit_web_view_get_back_forward_list(spare)),
              1u);

    // Another is made ready for the next tab, and is no tab either.
    ASSERT_TRUE(wait_until([&] { return backend.spare_child_ready(); }, 30s));
    EXPECT_NE(backend.spare_child_view(), spare);
    EXPECT_TRUE(out_of_sight(backend.spare_child_view()));
    EXPECT_EQ(tab_count(), 2);
    EXPECT_EQ(page_labels(), (std::vector<std::string>{first, second}));

    press("#tabs [data-id='" + second.substr(5) + "'] .tab-close");
    EXPECT_TRUE(wait_until([&] { return tab_count() == 1; }));
    EXPECT_TRUE(wait_until([&] { return page_labels() == std::vector<std::string>{first}; }));
    EXPECT_TRUE(on_viewport(first));
}

// A kept view whose web process ends is let go; the next tab still opens, and another is kept.
TEST_F(Browsing, NewTabOpensWhenTheViewKeptReadyHasEnded) {
    auto& backend = probe().backend();
    std::string first = load_in_tab("/one");
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(wait_until([&] { return backend.spare_child_ready(); }, 30s));
    webkit_web_view_terminate_web_process(backend.spare_child_view());
    ASSERT_TRUE(wait_until([&] { return !backend.spare_child_view(); }));

    press("#new-tab");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    std::string second = load_in_tab("/two");
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(on_viewport(second));
    EXPECT_EQ(page_path(second), "/two");
    EXPECT_TRUE(wait_until([&] { return backend.spare_child_ready(); }, 30s));
}

TEST_F(Browsing, BackAndForwardAfterTwoLoads) {
    std::string label = load_in_tab("/one");
    clear_address();
    ASSERT_EQ(load_in_tab("/two"), label) << "the second load took another tab";
    EXPECT_TRUE(wait_until([&] {
        return run("shell", "return !document.getElementById('back').disabled;") == true;
    })) << "Back stayed unavailable";
    press("#back");
    EXPECT_TRUE(shows(label, "/one"));
    EXPECT_TRUE(wait_until([&] { return address_field().find("/one?") != std::string::npos; }))
        << address_field();
    EXPECT_TRUE(wait_until([&] {
        return run("shell", "return !document.getElementById('forward').disabled;") == true;
    })) << "Forward stayed unavailable";
    press("#forward");
    EXPECT_TRUE(shows(label, "/two"));
    EXPECT_TRUE(wait_until([&] { return address_field().find("/two?") != std::string::npos; }))
        << address_field();
    EXPECT_TRUE(on_viewport(label));
}

TEST_F(Browsing, ZoomChosenInTheStatusBar) {
    std::string label = load_in_tab("/one");
    ASSERT_FALSE(label.empty());
    Json before = run(label, "return innerWidth;");
    press("#zoom");
    GtkTreeView* options = await_option_list();
    ASSERT_TRUE(options) << "the zoom list did not open";
    auto point = option_point(options, "150%");
    ASSERT_TRUE(point) << "no 150% among the zoom choices";
    click(point->first, point->second);
    EXPECT_TRUE(wait_until([] { return shown_option_list() == nullptr; }));
    WebKitWebView* page = probe().view(label);
    EXPECT_TRUE(wait_until([&] { return webkit_web_view_get_zoom_level(page) == 1.5; }));
    // The chrome takes the new zoom once the host's answer is back, after the engine has it.
    EXPECT_TRUE(wait_until([&] {
        return run("shell", "return document.getElementById('zoom').value;") == "1.5";
    })) << run("shell", "return document.getElementById('zoom').value;");
    // The page lays itself out in CSS pixels two thirds as many as the view's.
    EXPECT_TRUE(wait_until([&] {
        Json width = run(label, "return innerWidth;");
        return width.is_number() && std::abs(width.get<double>() - before.get<double>() / 1.5) <= 1;
    })) << before;
    EXPECT_TRUE(on_viewport(label));
}

TEST_F(Browsing, LinkWithBlankTargetOpensItsPageInANewTab) {
    std::string label = load_in_tab("/links");
    ASSERT_FALSE(label.empty());
    auto [x, y] = screen_point(label, "#blank");
    click(x, y);
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; })) << "no new tab";
    std::string opened;
    ASSERT_TRUE(wait_until([&] {
        for (const auto& each : page_labels()) {
            if (each != label && probe().visible(each)) {
                opened = each;
                return true;
            }
        }
        return false;
    })) << "the new tab shows no page";
    EXPECT_TRUE(shows(opened, "/two"));
    EXPECT_TRUE(on_viewport(opened));
    EXPECT_EQ(
        run("shell",
            "return document.querySelector('#tabs [aria-selected=true]')?.dataset.tab ?? null;"),
        opened.substr(5));
    // The tab with the link stays as it was.
    EXPECT_EQ(page_path(label), "/links");
}

TEST_F(Browsing, ResizingTheWindowKeepsThePageOnTheViewport) {
    std::string label = load_in_tab("/one");
    ASSERT_FALSE(label.empty());
    ASSERT_TRUE(on_viewport(label));
    GtkWindow* window = probe().window();
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    for (auto [w, h] : {std::pair{width - 300, height - 200}, std::pair{width + 150, height + 100},
                        std::pair{width, height}}) {
        gtk_window_resize(window, w, h);
        EXPECT_TRUE(wait_until([&] {
            GdkRectangle frame = probe().window_frame();
            return frame.width == w && frame.height == h;
        })) << "the window did not take "
            << w << "x" << h;
        EXPECT_TRUE(on_viewport(label)) << w << "x" << h;
    }
    // Maximized as a user does it, with a double click on the caption.
    auto [x, y] = screen_point("shell", "#caption-drag");
    click(x, y, 1, 2);
    EXPECT_TRUE(wait_until([&] { return maximized(); })) << "the window did not maximize";
    EXPECT_TRUE(on_viewport(label));
}

}  // namespace
}  // namespace e2e
