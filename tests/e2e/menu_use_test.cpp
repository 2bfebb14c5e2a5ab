// The chrome's menus as a user meets them: a menu button's native menu with its entries, chosen
// with the keyboard or the pointer or dismissed, and the page context menu over a page's text.
#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

class MenuUse : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        server().page("/text", text_page("Text"));
    }

    Json expanded(const std::string& selector) {
        return run("shell", "return document.querySelector(" + Json(selector).dump() +
                                ").getAttribute('aria-expanded');");
    }

    // Clicks a menu button of the chrome and answers the menu it opens, checked to hang from the
    // button's bottom-left corner.
    GtkMenu* open_from(const std::string& selector) {
        Json corner = run("shell", "const r = document.querySelector(" + Json(selector).dump() +
                                       ").getBoundingClientRect(); return [r.left, r.bottom];");
        auto [x, y] = screen_point("shell", selector);
        click(x, y);
        GtkMenu* menu = await_menu();
        EXPECT_TRUE(menu) << "no menu opened from " << selector;
        if (!menu || !corner.is_array()) {
            return menu;
        }
        EXPECT_EQ(expanded(selector), "true");
        GdkRectangle frame = probe().window_frame();
        auto [left, top] = menu_origin(menu);
        // The chrome measures in fractions of a pixel, the screen in whole ones.
        EXPECT_NEAR(left, frame.x + corner[0].get<double>(), 1) << selector;
        EXPECT_NEAR(top, frame.y + corner[1].get<double>(), 1) << selector;
        return menu;
    }

    std::string status() {
        return run("shell", "return document.getElementById('status').textContent;");
    }
};

TEST_F(MenuUse, KeyboardChoosesAnEntry) {
    ASSERT_EQ(tab_count(), 1);
    const std::string file = ".menu-bar [data-menu=file]";
    GtkMenu* menu = open_from(file);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu_labels(menu),
              (std::vector<std::string>{"New tab", "Open location", "Close tab"}));
    keys("Down");
    keys("Return");
    EXPECT_TRUE(await_no_menu());
    EXPECT_TRUE(wait_until([&] { return tab_count() == 2; })) << "New tab did not run";
    EXPECT_TRUE(wait_until([&] { return expanded(file) == "false"; }));
}

TEST_F(MenuUse, MenuHangsFromItsButtonAtALargerInterfaceSize) {
    // This engine reports boxes under the chrome's CSS zoom in pixels before the zoom; the menu
    // must still hang from the button as the user sees it.
    const std::string tools = ".menu-bar [data-menu=tools]";
    auto choose_size = [&](const std::string& value) {
        return run("shell",
                   "const size = document.getElementById('interface-size'); size.value = " +
                       Json(value).dump() +
                       "; size.dispatchEvent(new Event('change')); return "
                       "Number(getComputedStyle(document.querySelector('.chrome')).zoom);");
    };
    ASSERT_EQ(choose_size("150"), 1.5);
    Json corner =
        run("shell", "const r = document.querySelector(" + Json(tools).dump() +
                         ").getBoundingClientRect(); const zoom = "
                         "Number(getComputedStyle(document.querySelector('.chrome')).zoom);"
                         " return [r.left * zoom, r.bottom * zoom, (r.left + r.width / 2) "
                         "* zoom, (r.top + r.height / 2) * zoom];");
    ASSERT_TRUE(corner.is_array());
    GdkRectangle frame = probe().window_frame();
    click(frame.x + static_cast<int>(corner[2].get<double>()),
          frame.y + static_cast<int>(corner[3].get<double>()));
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu) << "no menu from " << tools;
    auto [left, top] = menu_origin(menu);
    EXPECT_NEAR(left, frame.x + corner[0].get<double>(), 1);
    EXPECT_NEAR(top, frame.y + corner[1].get<double>(), 1);
    keys("Escape");
    EXPECT_TRUE(await_no_menu());
    // The size is stored; the other cases of this suite expect the chrome unzoomed.
    EXPECT_EQ(choose_size("auto"), 1);
}

TEST_F(MenuUse, DismissedMenuLetsTheNextOneOpenAndThePointerChooses) {
    load_in_tab("/text");
    GtkMenu* menu = open_from(".command-bar [data-menu=page]");
    ASSERT_TRUE(menu);
    GtkWidget* print = menu_entry(menu, "Print…");
    ASSERT_TRUE(print);
    EXPECT_TRUE(gtk_widget_is_sensitive(print));
    // A click elsewhere dismisses the menu; the popup settles, so the next button opens its own.
    GdkRectangle frame = probe().window_frame();
    click(frame.x + frame.width - 20, frame.y + frame.height - 60);
    EXPECT_TRUE(await_no_menu());

    menu = open_from(".menu-bar [data-menu=favorites]");
    ASSERT_TRUE(menu);
    GtkWidget* add = menu_entry(menu, "Add this page");
    ASSERT_TRUE(add);
    auto [x, y] = entry_point(add);
    click(x, y);
    EXPECT_TRUE(await_no_menu());
    EXPECT_TRUE(wait_until([&] { return status() == "Added to Favorites"; })) << status();
    EXPECT_EQ(run("shell",
                  "return [...document.querySelectorAll('#favorites-strip button')].map("
                  "(b) => b.textContent);"),
              Json::array({"Text"}));
}

TEST_F(MenuUse, PageContextMenuOpensAtThePointerAndReloadsTheDocument) {
    std::string label = load_in_tab("/text");
    ASSERT_FALSE(label.empty());
    // A mark that only a reload wipes out.
    run(label, "window.mark = 1;");
    auto [x, y] = screen_point(label, "#text");
    click(x, y, 3);
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu) << "no context menu";
    EXPECT_EQ(menu_labels(menu),
              (std::vector<std::string>{"Back", "Forward", "-", "New tab", "Add to Favorites", "-",
                                        "Reload", "Print…", "Connection information"}));
    auto [left, top] = menu_origin(menu);
    EXPECT_NEAR(left, x, 2);
    EXPECT_NEAR(top, y, 2);
    GtkWidget* reload = menu_entry(menu, "Reload");
    ASSERT_TRUE(reload);
    auto [rx, ry] = entry_point(reload);
    click(rx, ry);
    EXPECT_TRUE(await_no_menu());
    EXPECT_TRUE(wait_until([&] {
        // The document on its way out never answers: ask again rather than wait.
        auto fresh = probe().run(
            label, "return document.readyState === 'complete' && window.mark === undefined;",
            500ms);
        return fresh && *fresh == true;
    })) << "the page was not reloaded";
    EXPECT_EQ(tab_count(), 1);
}

// The Go button shows up as the address field takes the focus on the press; the menu must still
// be the field's own, wherever along the field the press was.
TEST_F(MenuUse, RightPressNearTheEndOfAnUnfocusedAddressFieldGivesTheFieldsMenu) {
    for (double from_end : {3.0, 12.0, 24.0}) {
        run("shell", "document.getElementById('address').blur();");
        Json box = run("shell", R"js(
            const r = document.getElementById("address").getBoundingClientRect();
            return [r.right, r.top + r.height / 2];
        )js");
        ASSERT_TRUE(box.is_array());
        GdkRectangle frame = probe().window_frame();
        int x = frame.x + static_cast<int>(box[0].get<double>() - from_end);
        int y = frame.y + static_cast<int>(box[1].get<double>());
        click(x, y, 3);
        GtkMenu* menu = await_menu();
        ASSERT_TRUE(menu) << "no menu " << from_end << " px from the end";
        std::vector<std::string> labels = menu_labels(menu);
        EXPECT_EQ(std::find(labels.begin(), labels.end(), "Menu Bar"), labels.end())
            << "the bars menu opened " << from_end << " px from the field's end";
        EXPECT_NE(std::find_if(labels.begin(), labels.end(),
                               [](const std::string& label) {
                                   return label.find("Paste") != std::string::npos;
                               }),
                  labels.end())
            << "not the field's own menu " << from_end << " px from the end";
        keys("Escape");
        ASSERT_TRUE(await_no_menu());
    }
}

}  // namespace
}  // namespace e2e
