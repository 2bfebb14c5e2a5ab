// Native popup menus: built from the shell's entries, shown where asked, chosen by a user, and
// settled once they have closed.
#include <string>

#include "harness.h"

namespace e2e {
namespace {

// Drives native popup menus in the running browser and checks both sides of them: the GTK widgets
// in this process and what the chrome's script records. A test starts a menu through the script
// bridge or a real click, waits for it to appear, compares its origin or entries, then clicks an
// entry or presses Escape. Script-side results collect in window.__menu in the order they happen,
// so the tests can check order as well as content. Further cases count the menus left after a
// chrome reload and ask for a popup while the pointer is held elsewhere.
class Menus : public Browser {
protected:
    // The popup menu on screen, if any.
    static GtkMenu* open_menu() {
        GtkMenu* found = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* each = all; each && !found; each = each->next) {
            GtkWindow* window = GTK_WINDOW(each->data);
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
            // A menu that was created but never popped up also has a toplevel window, so being
            // mapped is what tells an open menu from an idle one.
            if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
                gtk_widget_get_mapped(GTK_WIDGET(window)) && GTK_IS_MENU(child)) {
                found = GTK_MENU(child);
            }
        }
        // Only the list is the caller's to free; the windows in it still belong to GTK, so the
        // menu found stays usable.
        g_list_free(all);
        return found;
    }
    // Finds an entry by its exact label, or answers null. The loop does not stop at a match, so of
    // two entries with the same label the last one wins.
    static GtkWidget* item(GtkMenu* menu, const std::string& label) {
        GtkWidget* found = nullptr;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* each = items; each; each = each->next) {
            const char* text = GTK_IS_MENU_ITEM(each->data)
                                   ? gtk_menu_item_get_label(GTK_MENU_ITEM(each->data))
                                   : nullptr;
            if (text && label == text) {
                found = GTK_WIDGET(each->data);
            }
        }
        g_list_free(items);
        return found;
    }
    // The menu's top-left corner on the screen.
    static std::pair<int, int> menu_origin(GtkMenu* menu) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(menu))), &x,
                              &y);
        return {x, y};
    }
    // A menu entry draws in its parent's window, so its allocation is an offset within that
    // window. With the window at (300, 200) and a box of 160 by 24 at (0, 24), the click lands at
    // (380, 236).
    void click_item(GtkWidget* entry) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(entry), &x, &y);
        GtkAllocation box;
        gtk_widget_get_allocation(entry, &box);
        click(x + box.x + box.width / 2, y + box.y + box.height / 2);
    }
    // A timeout records a failure but does not end the test, and null comes back; callers must
    // assert the result before using it.
    GtkMenu* await_menu() {
        GtkMenu* menu = nullptr;
        EXPECT_TRUE(wait_until([&] { return (menu = open_menu()) != nullptr; }))
            << "no menu opened";
        return menu;
    }
    // Starts a popup of a menu made by the bridge; its choices and settling land in __menu.
    void popup(const std::string& at) {
        // The text in "at" is pasted in as the script argument: "{x: 120, y: 90}" gives
        // menu.popup({x: 120, y: 90}), and "" gives menu.popup(). The popup's promise is kept but
        // not awaited, so the script can finish while the menu is still open for the test to use.
        run("shell", R"js(
            window.__menu = [];
            const menu = await tavrolinHost.menu.create([
              {text: "First", enabled: true, onChoose: () => window.__menu.push("first")},
              {separator: true},
              {text: "Checked", enabled: true, checked: true, onChoose: () => window.__menu.push("checked")},
              {text: "Disabled", enabled: false, onChoose: () => window.__menu.push("disabled")},
            ]);
            window.__popup = menu.popup()js" +
                         at +
                         R"js().then(() => { window.__menu.push("settled"); return menu.close(); });
        )js");
    }
    Json record() { return run("shell", "return window.__menu;"); }
};

TEST_F(Menus, EntriesShowAsBuiltAtThePointAsked) {
    popup("{x: 120, y: 90}");
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    GdkRectangle frame = probe().window_frame();
    auto [x, y] = menu_origin(menu);
    // The point asked for is relative to the window, so the frame's origin is added to get screen
    // coordinates.
    EXPECT_NEAR(x, frame.x + 120, 2);
    EXPECT_NEAR(y, frame.y + 90, 2);
    GtkWidget* checked = item(menu, "Checked");
    ASSERT_TRUE(checked && GTK_IS_CHECK_MENU_ITEM(checked));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(checked)));
    ASSERT_TRUE(item(menu, "Disabled"));
    EXPECT_FALSE(gtk_widget_get_sensitive(item(menu, "Disabled")));
    EXPECT_TRUE(gtk_widget_get_sensitive(item(menu, "First")));
    keys("Escape");
    // The whole record is compared: a dismissed menu must settle without any entry's onChoose
    // having run.
    EXPECT_TRUE(wait_until([&] { return record() == Json({"settled"}); })) << record().dump();
}

TEST_F(Menus, ChosenEntryRunsBeforeThePopupSettles) {
    popup("");
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    click_item(item(menu, "First"));
    // Array equality checks the order too; "settled" ahead of "first" would never match.
    EXPECT_TRUE(wait_until([&] {
        return record() == Json({"first", "settled"});
    })) << record().dump();
    EXPECT_FALSE(open_menu());
}

TEST_F(Menus, MenuButtonOpensAtItsBottomLeftAndRunsTheEntry) {
    int tabs = tab_count();
    auto [x, y] = screen_point("shell", "button[data-menu=file]");
    click(x, y);
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    Json corner =
        run("shell",
            "const r = document.querySelector('button[data-menu=file]').getBoundingClientRect(); "
            "return [r.left, r.bottom];");
    GdkRectangle frame = probe().window_frame();
    auto [mx, my] = menu_origin(menu);
    EXPECT_NEAR(mx, frame.x + corner[0].get<double>(), 2);
    EXPECT_NEAR(my, frame.y + corner[1].get<double>(), 2);
    GtkWidget* entry = item(menu, "New tab");
    ASSERT_TRUE(entry);
    click_item(entry);
    // Counted from the tabs open at the start, so tabs already there do not matter.
    EXPECT_TRUE(wait_until([&] { return tab_count() == tabs + 1; }));
}

// Native menus that exist now, shown or not.
int native_menu_count() {
    int count = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* each = all; each; each = each->next) {
        // No check for being mapped here, unlike open_menu(): menus that are held but not shown
        // must count.
        if (GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(each->data)))) {
            ++count;
        }
    }
    g_list_free(all);
    return count;
}

TEST_F(Menus, AReloadedChromeReleasesTheMenusItMade) {
    int before = native_menu_count();
    // These menus are neither shown nor closed by the script, so only the reload can release them.
    run("shell", R"js(
        for (let i = 0; i < 3; i++) await tavrolinHost.menu.create([{text: "Kept " + i}]);
    )js");
    EXPECT_EQ(native_menu_count(), before + 3);
    reload_shell();
    await_shell();
    // The count may also fall below the starting one, since the reload can release menus the old
    // document held before this test. Starting from 2, it goes to 5 and must come back to 2 or
    // less.
    EXPECT_TRUE(wait_until([&] { return native_menu_count() <= before; }))
        << native_menu_count() - before << " menus of the old document are left";
}

// Whether another program holds the pointer: a grab of our own fails then.
bool pointer_held_elsewhere(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    // The only way to learn of a foreign grab is to try one. A successful trial is released at
    // once, or it would itself keep the pointer; any failure other than "already grabbed" counts
    // as not held.
    GdkGrabStatus status = gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_POINTER, FALSE, nullptr,
                                         nullptr, nullptr, nullptr);
    if (status == GDK_GRAB_SUCCESS) {
        gdk_seat_ungrab(seat);
    }
    return status == GDK_GRAB_ALREADY_GRABBED;
}

// While another program holds the pointer (here the window manager, with its own menu open) no
// popup can open: the call fails with a text instead of settling as if the menu had been used.
TEST_F(Menus, APopupThatCannotBeShownFails) {
    GdkRectangle frame = probe().window_frame();
    // The desktop beside or below the window.
    int x = frame.x + frame.width + 20 < 1600 ? frame.x + frame.width + 20 : 5;
    // A window ending at 800 gives 820; one ending at 990 would give 1010, which is past the
    // limit, so 5 is used.
    int y = frame.y + frame.height + 20 < 1000 ? frame.y + frame.height + 20 : 5;
    click(x, y, 3);
    ASSERT_TRUE(wait_until([&] { return pointer_held_elsewhere(probe().window()); }))
        << "the window manager did not open its menu";
    // The script returns the rejection itself, so the comparison below sees its text, while a
    // popup that wrongly settled would give "settled". The finally block closes the menu either
    // way.
    Json outcome = run("shell", R"js(
        const menu = await tavrolinHost.menu.create([{text: "Never seen"}]);
        try {
          await menu.popup({x: 20, y: 20});
          return "settled";
        } catch (failure) {
          return failure;
        } finally {
          await menu.close();
        }
    )js");
    EXPECT_EQ(outcome, "The menu could not be shown.");
    keys("Escape");
    // Waits for the pointer to be free again, as a grab still held would keep the next test's
    // popups from opening.
    EXPECT_TRUE(wait_until([&] { return !pointer_held_elsewhere(probe().window()); }));
}

TEST_F(Menus, PageContextMenuReloadsThePage) {
    server().page("/context", text_page("Context"));
    std::string label = load_in_tab("/context");
    ASSERT_FALSE(label.empty());
    // Taken after the first load, so only a further request to the server, made by the reload, can
    // raise the count.
    int before = server().requests("/context");
    auto [x, y] = screen_point(label, "#text");
    click(x, y, 3);
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    GtkWidget* reload = item(menu, "Reload");
    ASSERT_TRUE(reload);
    click_item(reload);
    EXPECT_TRUE(wait_until([&] { return server().requests("/context") > before; }));
}

}  // namespace
}  // namespace e2e
