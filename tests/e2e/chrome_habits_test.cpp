// Small habits of the chrome a user relies on without thinking: the address of the link under
// the pointer in the status bar, the title of the page that stays after Stop.
#include <string>

#include "harness.h"

namespace e2e {
namespace {

class ChromeHabits : public Browser {
protected:
    std::string status() {
        Json text = run("shell", "return document.getElementById('status').textContent;");
        return text.is_string() ? text.get<std::string>() : "";
    }
    Json tab_and_caption() {
        return run("shell", R"js(
            return [document.querySelector('#tabs [aria-selected="true"]').textContent,
                    document.getElementById("caption-title").textContent];
        )js");
    }
    void point_at(int x, int y) {
        Session::get().xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }
};

TEST_F(ChromeHabits, AHoveredLinkShowsItsAddressUntilThePointerLeavesIt) {
    server().page("/target", text_page("Target"));
    server().page("/links", text_page("Links",
                                      "<p><a id=\"link\" href=\"/target?from=hover\" "
                                      "style=\"font:40px sans-serif\">A link</a></p>"));
    std::string label = load_in_tab("/links");
    ASSERT_FALSE(label.empty());
    ASSERT_TRUE(wait_until([&] { return status() == "Done"; })) << status();

    auto [lx, ly] = screen_point(label, "#link");
    point_at(lx, ly);
    std::string address = server().url("/target?from=hover");
    EXPECT_TRUE(wait_until([&] { return status() == address; })) << status();

    // Off the link onto the page's text, then out of the page onto the chrome.
    auto [tx, ty] = screen_point(label, "#text");
    point_at(tx, ty);
    EXPECT_TRUE(wait_until([&] { return status() == "Done"; })) << status();
    point_at(lx, ly);
    ASSERT_TRUE(wait_until([&] { return status() == address; })) << status();
    auto [cx, cy] = screen_point("shell", "#caption-title");
    point_at(cx, cy);
    EXPECT_TRUE(wait_until([&] { return status() == "Done"; })) << status();
}

TEST_F(ChromeHabits, AStoppedLoadLeavesTheTitleOfThePageThatStays) {
    server().page("/titled", text_page("Before"));
    ASSERT_FALSE(load_in_tab("/titled").empty());
    ASSERT_TRUE(wait_until([&] {
        return tab_and_caption() == Json({"Before", "Before - Windows Ormivex"});
    })) << tab_and_caption().dump();

    StalledServer stalled;
    auto [ax, ay] = screen_point("shell", "#address");
    click(ax, ay);
    ASSERT_TRUE(wait_until(
        [&] { return run("shell", "return document.activeElement?.id ?? null;") == "address"; }));
    keys("ctrl+a");
    Session::get().xdotool({"type", "--delay", "2", stalled.url("/slow")});
    keys("Return");
    // While it loads, the tab names the address it waits for.
    ASSERT_TRUE(wait_until([&] { return tab_and_caption()[0] == "127.0.0.1"; }))
        << tab_and_caption().dump();

    auto [sx, sy] = screen_point("shell", "#stop");
    click(sx, sy);
    EXPECT_TRUE(wait_until([&] {
        return tab_and_caption() == Json({"Before", "Before - Windows Ormivex"});
    })) << tab_and_caption().dump();
}

}  // namespace
}  // namespace e2e
