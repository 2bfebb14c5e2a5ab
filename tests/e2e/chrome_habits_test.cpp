// Small habits of the chrome a user relies on without thinking: the address of the link under
// the pointer in the status bar.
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
    void point_at(int x, int y) {
        Session::get().xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }
};

TEST_F(ChromeHabits, AHoveredLinkShowsItsAddressUntilThePointerLeavesIt) {
    server().page("/target", text_page("Target"));
    server().page("/links", text_page("Links", "<p><a id=\"link\" href=\"/target?from=hover\" "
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

}  // namespace
}  // namespace e2e
