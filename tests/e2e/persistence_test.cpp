// Choices made in one run of the browser are there when it is closed and started again with the
// same profile: a favorite, a hidden bar, the page zoom and the interface size. A store the engine
// could not read comes back with its favorites, and the user is told once.
//
// The two runs are two processes of this test program, one after the other over one profile
// folder. Within one process WebKit keeps its network process, which holds the stored data, for
// the life of the process, so a second application there would not start afresh; two processes
// close and start the way the real program does: the window closed, the process gone.
#include <glib/gstdio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

constexpr const char* kProfileVariable = "TAVROLIN_E2E_PROFILE";

// One run of the browser over the profile named by the variable; the test that sets it runs
// these, and they skip without it.
class PersistenceRun : public Browser {
public:
    static void SetUpTestSuite() {
        if (use_profile(kProfileVariable)) {
            Browser::SetUpTestSuite();
        }
    }

    void SetUp() override {
        if (!g_getenv(kProfileVariable)) {
            GTEST_SKIP() << "one run of Persistence.ChoicesOutliveARestart";
        }
        Browser::SetUp();
        server().page("/kept", text_page("Kept"));
    }

protected:
    void press(const std::string& selector) {
        auto [x, y] = screen_point("shell", selector);
        click(x, y);
    }

    // This engine gives the boxes of elements under a CSS zoom, as the chrome's regions are at
    // other interface sizes, in pixels before the zoom: scale them to find them on the screen.
    void press_in_chrome(const std::string& selector) {
        Json box = run("shell",
                       "const r = document.querySelector(" + Json(selector).dump() +
                           ").getBoundingClientRect(); const zoom = "
                           "Number(getComputedStyle(document.querySelector('.chrome')).zoom) || 1; "
                           "return [(r.x + r.width / 2) * zoom, (r.y + r.height / 2) * zoom];");
        ASSERT_TRUE(box.is_array()) << "no " << selector;
        GdkRectangle frame = probe().window_frame();
        click(frame.x + static_cast<int>(box[0].get<double>()),
              frame.y + static_cast<int>(box[1].get<double>()));
    }

    void choose_in_menu(const std::string& button, const std::string& entry) {
        press(button);
        GtkMenu* menu = await_menu();
        ASSERT_TRUE(menu) << "no menu from " << button;
        GtkWidget* item = menu_entry(menu, entry);
        ASSERT_TRUE(item) << "no " << entry << " in the menu from " << button;
        auto [x, y] = entry_point(item);
        click(x, y);
        ASSERT_TRUE(await_no_menu());
    }

    void choose_option(const std::string& select, const std::string& option) {
        press(select);
        GtkTreeView* list = await_option_list();
        ASSERT_TRUE(list) << "the list of " << select << " did not open";
        auto point = option_point(list, option);
        ASSERT_TRUE(point) << "no " << option << " in " << select;
        click(point->first, point->second);
        ASSERT_TRUE(wait_until([] { return shown_option_list() == nullptr; }));
    }

    // Whether the status bar says within the time that the store was reset.
    bool tells_reset(std::chrono::milliseconds within) {
        return wait_until(
            [&] {
                auto status =
                    probe().run("shell", "return document.getElementById('status').textContent;");
                return status &&
                       *status == "Your favorites and settings could not be read and were reset.";
            },
            within);
    }

    bool holds(const std::string& condition) {
        return wait_until([&] {
            auto answer = probe().run("shell", "return " + condition + ";");
            return answer && *answer == true;
        });
    }
};

const char* const kFavoriteShown =
    "[...document.querySelectorAll('#favorites-strip button')].some((b) => b.textContent === "
    "'Kept')";
const char* const kStatusBarHidden = "document.querySelector('.status-bar').hidden";
const char* const kInterfaceSize =
    "document.getElementById('interface-size').value === '125' && "
    "getComputedStyle(document.documentElement).getPropertyValue('--ui-scale').trim() === '1.25'";

TEST_F(PersistenceRun, First) {
    std::string label = load_in_tab("/kept");
    ASSERT_FALSE(label.empty());
    press("#bookmark");
    EXPECT_TRUE(holds("document.getElementById('status').textContent === 'Added to Favorites'"));
    EXPECT_TRUE(holds(kFavoriteShown));

    // The zoom list is in the status bar: chosen before that bar goes.
    choose_option("#zoom", "150%");
    EXPECT_TRUE(
        wait_until([&] { return webkit_web_view_get_zoom_level(probe().view(label)) == 1.5; }));

    choose_in_menu(".menu-bar [data-menu=tools]", "Status Bar");
    EXPECT_TRUE(holds(kStatusBarHidden));

    // The panel puts the focus on its select, where the arrow keys step through the sizes.
    choose_in_menu(".menu-bar [data-menu=tools]", "Interface size…");
    ASSERT_TRUE(holds("document.activeElement?.id === 'interface-size'"));
    for (const char* size : {"100", "125"}) {
        keys("Down");
        EXPECT_TRUE(holds("document.getElementById('interface-size').value === '" +
                          std::string(size) + "'"));
    }
    EXPECT_TRUE(holds(kInterfaceSize));

    press_in_chrome("#window-close");
    EXPECT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
}

TEST_F(PersistenceRun, Second) {
    EXPECT_TRUE(holds(kFavoriteShown)) << "the favorite was lost";
    EXPECT_TRUE(holds(kStatusBarHidden)) << "the status bar is back";
    EXPECT_TRUE(holds(kInterfaceSize)) << "the interface size was lost";
    // The menus show the bar unchecked.
    press_in_chrome(".menu-bar [data-menu=tools]");
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    GtkWidget* status = menu_entry(menu, "Status Bar");
    ASSERT_TRUE(status && GTK_IS_CHECK_MENU_ITEM(status));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(status)));
    keys("Escape");
    ASSERT_TRUE(await_no_menu());

    // A page opened now takes the zoom chosen last time. The favorite's own page was served by
    // the first run's server, which is gone: this one is typed (Ctrl+L selects the address).
    keys("ctrl+l");
    ASSERT_TRUE(holds("document.activeElement?.id === 'address'"));
    Session::get().xdotool({"type", "--delay", "2", server().url("/kept")});
    keys("Return");
    std::string label;
    ASSERT_TRUE(wait_until([&] {
        for (const auto& each : page_labels()) {
            if (probe().visible(each) && page_loaded(std::stoul(each.substr(5)), "/kept")) {
                label = each;
                return true;
            }
        }
        return false;
    })) << "the typed address did not load";
    EXPECT_TRUE(wait_until([&] {
        return webkit_web_view_get_zoom_level(probe().view(label)) == 1.5;
    })) << webkit_web_view_get_zoom_level(probe().view(label));
    EXPECT_EQ(run("shell", "return document.getElementById('zoom').value;"), "1.5");
}

const char* const kCommandBarHidden = "document.querySelector('.command-bar').hidden";

// The good run before the store is lost: a favorite and a hidden bar, and the copy of the
// favorites written, before the window is closed.
TEST_F(PersistenceRun, BeforeTheLoss) {
    EXPECT_FALSE(tells_reset(3s)) << "a new profile was said to be reset";
    std::string label = load_in_tab("/kept");
    ASSERT_FALSE(label.empty());
    press("#bookmark");
    EXPECT_TRUE(holds(kFavoriteShown));
    choose_in_menu(".menu-bar [data-menu=tools]", "Command Bar");
    EXPECT_TRUE(holds(kCommandBarHidden));
    EXPECT_TRUE(holds(
        "await new Promise((resolve) => { const open = indexedDB.open('favorites-copy'); "
        "open.onerror = () => resolve(false); open.onsuccess = () => { const get = "
        "open.result.transaction('copies').objectStore('copies').get('favorites'); get.onsuccess "
        "= () => resolve(typeof get.result === 'string' && get.result.includes('Kept')); "
        "get.onerror = () => resolve(false); }; })"))
        << "the favorites were not copied";
    press_in_chrome("#window-close");
    EXPECT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
}

TEST_F(PersistenceRun, AfterTheLoss) {
    EXPECT_TRUE(tells_reset(10s)) << run("shell",
                                         "return document.getElementById('status').textContent;");
    EXPECT_TRUE(holds(kFavoriteShown)) << "the favorite did not come back";
    // The rest is at its defaults.
    EXPECT_TRUE(holds(std::string("!") + kCommandBarHidden));
    press_in_chrome("#window-close");
    EXPECT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
}

TEST_F(PersistenceRun, AfterTheRecovery) {
    EXPECT_FALSE(tells_reset(3s)) << "the reset was told again";
    EXPECT_TRUE(holds(kFavoriteShown)) << "the restored favorite was not kept";
    press_in_chrome("#window-close");
    EXPECT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
}

// Runs one step of the pair above in a process of its own; answers its output when it failed.
::testing::AssertionResult run_step(const std::string& profile, const std::string& step) {
    return run_test_process("PersistenceRun." + step, {{kProfileVariable, profile}});
}

// The chrome's local-storage files in a profile, found by their ending: the engine's layout of
// its data folder is its own.
std::vector<std::filesystem::path> local_storage_files(const std::string& profile) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(profile + "/data", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().extension() == ".localstorage") {
            found.push_back(it->path());
        }
    }
    return found;
}

TEST(Persistence, ALostStoreIsToldOnceAndItsFavoritesComeBack) {
    // How the file is spoilt between two runs: the engine cannot read either.
    const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>>
        spoils{
            {"garbage",
             [](const std::filesystem::path& file) {
                 std::ofstream(file, std::ios::binary | std::ios::trunc)
                     << std::string(8192, '\x5a') << "not a database";
             }},
            {"truncated",
             [](const std::filesystem::path& file) {
                 std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
             }},
        };
    for (const auto& [name, spoil] : spoils) {
        SCOPED_TRACE(name);
        char* made = g_dir_make_tmp("tavrolin-profile-XXXXXX", nullptr);
        ASSERT_TRUE(made);
        std::string profile = made;
        g_free(made);
        EXPECT_TRUE(run_step(profile, "BeforeTheLoss"));
        auto files = local_storage_files(profile);
        ASSERT_EQ(files.size(), 1u) << "no single local-storage file in " << profile;
        spoil(files[0]);
        // Its journal would mend it.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::filesystem::remove(files[0].string() + suffix);
        }
        EXPECT_TRUE(run_step(profile, "AfterTheLoss"));
        EXPECT_TRUE(run_step(profile, "AfterTheRecovery"));
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }
}

TEST(Persistence, ChoicesOutliveARestart) {
    char* made = g_dir_make_tmp("tavrolin-profile-XXXXXX", nullptr);
    ASSERT_TRUE(made);
    std::string profile = made;
    g_free(made);
    EXPECT_TRUE(run_step(profile, "First"));
    EXPECT_TRUE(run_step(profile, "Second"));
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
}

}  // namespace
}  // namespace e2e
