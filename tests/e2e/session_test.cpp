// The open tabs are not lost: when the chrome's own web process ends, when the program is killed,
// and, offered on the start page and in the Tools menu, after the window was closed.
//
// A kill and a close are seen by the next start of the program, so those run as steps in
// processes of this test program over one profile, as the persistence test's do; the pages come
// from a server in the process that runs the steps, so that they outlive each step.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/gtk/gobject_ptr.h"
#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

constexpr const char* kProfileVariable = "TAVROLIN_E2E_SESSION_PROFILE";
constexpr const char* kPagesVariable = "TAVROLIN_E2E_SESSION_PAGES";
const std::vector<std::string> kNames = {"One", "Two", "Three"};

// The tab strip as the user reads it: each tab's title, and which one is selected.
struct Strip {
    std::vector<std::string> titles;
    int selected = -1;
    bool operator==(const Strip&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Strip& strip) {
    out << "[";
    for (size_t i = 0; i < strip.titles.size(); ++i) {
        out << (i ? ", " : "") << (static_cast<int>(i) == strip.selected ? "*" : "")
            << strip.titles[i];
    }
    return out << "]";
}

const Strip kMiddleSelected{kNames, 1};

class SessionBase : public Browser {
protected:
    Strip strip() {
        Json tabs = run("shell",
                        "return [...document.querySelectorAll('#tabs [role=tab]')].map((tab) => "
                        "[tab.textContent, tab.getAttribute('aria-selected') === 'true']);");
        Strip read;
        if (!tabs.is_array()) {
            return read;
        }
        for (const Json& tab : tabs) {
            if (tab[1] == true) {
                read.selected = static_cast<int>(read.titles.size());
            }
            read.titles.push_back(tab[0].get<std::string>());
        }
        return read;
    }
    ::testing::AssertionResult shows(const Strip& want) {
        Strip got;
        if (wait_until([&] { return (got = strip()) == want; }, 20s)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the tab strip shows " << got << ", not " << want;
    }
    // The session as the store holds it, once it holds the tabs of the strip. It is read by a
    // document of the chrome's origin in a web process of its own: the chrome's process sees its
    // writes at once, before the store has them, and loses those still on their way if it ends.
    ::testing::AssertionResult stored(const Strip& want) {
        auto reader = framework::gtk::GObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                         webkit_web_view_get_context(probe().view("shell")), nullptr)));
        webkit_web_view_load_html(reader.get(), "", webkit_web_view_get_uri(probe().view("shell")));
        Json origin = run("shell", "return location.origin;");
        Json kept;
        bool held = wait_until([&] {
            // Until the reader's document is there, it has another origin or none.
            auto answer = probe().run(reader.get(),
                                      "return location.origin === " + origin.dump() +
                                          " ? JSON.parse(localStorage.getItem('session')) : null;",
                                      2s);
            kept = answer ? *answer : Json();
            return kept.is_object() && kept["tabs"].is_array() &&
                   kept["tabs"].size() == want.titles.size() && kept["current"] == want.selected;
        });
        if (held) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the stored session is " << kept.dump();
    }
    // Each page view's document has its page; the current tab's is the one shown.
    ::testing::AssertionResult pages_loaded(const Strip& want) {
        std::vector<std::string> titles;
        bool held = wait_until([&] {
            titles.clear();
            std::string shown;
            for (const auto& label : page_labels()) {
                auto answer = probe().run(label, "return document.title;", 2s);
                titles.push_back(answer && answer->is_string() ? answer->get<std::string>() : "");
                if (probe().visible(label)) {
                    shown = titles.back();
                }
            }
            std::vector<std::string> sorted = titles;
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::string> wanted = want.titles;
            std::sort(wanted.begin(), wanted.end());
            return sorted == wanted && shown == want.titles[want.selected];
        });
        if (held) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure() << "the page views hold";
        for (const auto& title : titles) {
            failure << " [" << title << "]";
        }
        return failure;
    }
    void press(const std::string& selector) {
        auto [x, y] = screen_point("shell", selector);
        click(x, y);
    }
    // Three tabs loaded from the pages at base, by typing as a user does, the middle one current.
    void open_three(const std::string& base) {
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (i == 0) {
                press("#address");
            } else {
                keys("ctrl+t");
                ASSERT_TRUE(wait_until([&] { return tab_count() == static_cast<int>(i) + 1; }));
            }
            ASSERT_TRUE(wait_until([&] {
                return run("shell", "return document.activeElement?.id ?? null;") == "address";
            }));
            Session::get().xdotool({"type", "--delay", "2", base + "/" + kNames[i]});
            keys("Return");
            Strip loaded{std::vector<std::string>(kNames.begin(), kNames.begin() + i + 1),
                         static_cast<int>(i)};
            ASSERT_TRUE(shows(loaded));
            // The chrome hands the loaded page the focus in an operation of its own, which may
            // come after the title: a key pressed before it would race the focus's move.
            ASSERT_TRUE(wait_until([&] {
                auto labels = page_labels();
                return std::any_of(labels.begin(), labels.end(), [&](const std::string& label) {
                    return probe().visible(label) && probe().has_focus(label);
                });
            })) << kNames[i]
                << " did not take the focus";
        }
        press("#tabs .tab:nth-child(2) [role=tab]");
        ASSERT_TRUE(shows(kMiddleSelected));
        ASSERT_TRUE(stored(kMiddleSelected));
    }
};

class KeptTabs : public SessionBase {
protected:
    void SetUp() override {
        SessionBase::SetUp();
        for (const auto& name : kNames) {
            server().page("/" + name, text_page(name));
        }
    }
};

TEST_F(KeptTabs, ShellProcessEndingBringsEveryTabBackInItsPlace) {
    ASSERT_NO_FATAL_FAILURE(open_three(server().url("")));
    std::vector<int> before;
    for (const auto& name : kNames) {
        before.push_back(server().requests("/" + name));
    }
    webkit_web_view_terminate_web_process(probe().view("shell"));
    ASSERT_TRUE(wait_until([&] { return !app().listens("shell", "browser:shortcut"); }));
    await_shell();
    EXPECT_TRUE(shows(kMiddleSelected));
    EXPECT_TRUE(pages_loaded(kMiddleSelected));
    for (size_t i = 0; i < kNames.size(); ++i) {
        EXPECT_GT(server().requests("/" + kNames[i]), before[i]) << kNames[i] << " was not loaded";
    }
    // Nothing to offer: no window was closed.
    EXPECT_EQ(run("shell", "return document.getElementById('restore-session').disabled;"), true);
}

// One step of a pair over the profile named by the variable; the tests below run them, and they
// skip without it.
class SessionRun : public SessionBase {
public:
    static void SetUpTestSuite() {
        if (use_profile(kProfileVariable)) {
            Browser::SetUpTestSuite();
        }
    }

    void SetUp() override {
        if (!g_getenv(kProfileVariable)) {
            GTEST_SKIP() << "one step of SessionAcrossRuns";
        }
        Browser::SetUp();
    }

protected:
    std::string pages() const { return g_getenv(kPagesVariable); }
    std::string profile() const { return g_getenv(kProfileVariable); }
};

TEST_F(SessionRun, OpenThreeAndWait) {
    ASSERT_NO_FATAL_FAILURE(open_three(pages()));
    // Tells the test it may kill this process now.
    g_file_set_contents((profile() + "/stored").c_str(), "", 0, nullptr);
    wait_until([] { return false; }, 60s);
}

TEST_F(SessionRun, OpenThreeAndClose) {
    ASSERT_NO_FATAL_FAILURE(open_three(pages()));
    // As the window manager closes it.
    keys("alt+F4");
    EXPECT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
}

TEST_F(SessionRun, ComeBackByThemselves) {
    EXPECT_TRUE(shows(kMiddleSelected));
    EXPECT_TRUE(pages_loaded(kMiddleSelected));
}

TEST_F(SessionRun, ComeBackWhenAsked) {
    // The start page as ever, with the last session on offer.
    EXPECT_EQ(tab_count(), 1);
    EXPECT_EQ(page_labels(), std::vector<std::string>{});
    EXPECT_EQ(run("shell", "return document.getElementById('start').hidden;"), false);
    EXPECT_EQ(run("shell", "return document.getElementById('restore-session').disabled;"), false);
    // The Tools menu offers it too, after "Reopen closed tab".
    press(".menu-bar [data-menu=tools]");
    GtkMenu* menu = await_menu();
    ASSERT_TRUE(menu);
    GtkWidget* reopen = menu_entry(menu, "Reopen closed tab");
    GtkWidget* restore = menu_entry(menu, "Restore last session");
    ASSERT_TRUE(reopen && restore);
    EXPECT_TRUE(gtk_widget_get_sensitive(restore));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    EXPECT_EQ(g_list_index(items, restore), g_list_index(items, reopen) + 1);
    g_list_free(items);
    keys("Escape");
    ASSERT_TRUE(await_no_menu());

    press("#restore-session");
    EXPECT_TRUE(shows(kMiddleSelected));
    EXPECT_TRUE(pages_loaded(kMiddleSelected));
    // Restored, it is no longer on offer.
    EXPECT_TRUE(wait_until([&] {
        return run("shell", "return document.getElementById('restore-session').disabled;") == true;
    }));
}

// Runs the steps one after the other in processes of their own, over one profile, while this
// process serves the pages. A step that is to be killed is killed once it says it may be.
class SessionAcrossRuns : public ::testing::Test {
protected:
    void SetUp() override {
        char* made = g_dir_make_tmp("tavrolin-session-XXXXXX", nullptr);
        ASSERT_TRUE(made);
        m_profile = made;
        g_free(made);
        for (const auto& name : kNames) {
            m_server.page("/" + name, text_page(name));
        }
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_profile, ignored);
    }

    ::testing::AssertionResult run_step(const std::string& step, bool kill_when_stored = false) {
        char* self = g_file_read_link("/proc/self/exe", nullptr);
        std::string program = self ? self : "";
        g_free(self);
        std::string filter = "--gtest_filter=SessionRun." + step;
        const char* argv[] = {program.c_str(), filter.c_str(), nullptr};
        gchar** env = g_environ_setenv(g_get_environ(), kProfileVariable, m_profile.c_str(), TRUE);
        env = g_environ_setenv(env, kPagesVariable, m_server.url("").c_str(), TRUE);
        // The step's own display and home go in the profile folder too: a killed step cannot
        // remove them.
        env = g_environ_setenv(env, "TMPDIR", m_profile.c_str(), TRUE);
        GPid pid = 0;
        int out = -1;
        // Its own process group, so that a kill takes its web processes with it, as a crash of
        // the whole program or a power loss would.
        auto own_group = [](gpointer) { setpgid(0, 0); };
        GError* error = nullptr;
        bool spawned = g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), env,
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), own_group, nullptr,
            &pid, nullptr, &out, nullptr, &error);
        g_strfreev(env);
        if (!spawned) {
            std::string reason = error ? error->message : "cannot start";
            g_clear_error(&error);
            return ::testing::AssertionFailure() << step << ": " << reason;
        }
        fcntl(out, F_SETFL, O_NONBLOCK);
        std::string output;
        int status = 0;
        bool ended = false;
        bool killed = false;
        std::string marker = m_profile + "/stored";
        wait_until(
            [&] {
                char buffer[4096];
                ssize_t got;
                while ((got = read(out, buffer, sizeof buffer)) > 0) {
                    output.append(buffer, static_cast<size_t>(got));
                }
                if (kill_when_stored && !killed &&
                    g_file_test(marker.c_str(), G_FILE_TEST_EXISTS)) {
                    kill(pid, SIGKILL);
                    killed = true;
                }
                ended = waitpid(pid, &status, WNOHANG) == pid;
                return ended;
            },
            120s);
        if (!ended) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        // Its web processes end once they see it gone, the network process with what it still
        // had to store; whatever is left of the group after that is ended.
        wait_until([&] { return kill(-pid, 0) != 0; }, 10s);
        kill(-pid, SIGKILL);
        close(out);
        g_spawn_close_pid(pid);
        if (kill_when_stored) {
            if (killed && WIFSIGNALED(status)) {
                return ::testing::AssertionSuccess();
            }
            return ::testing::AssertionFailure() << step << " was not killed:\n" << output;
        }
        bool passed = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                      output.find("[       OK ] SessionRun." + step) != std::string::npos;
        if (passed) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << step << " run:\n" << output;
    }

    std::string m_profile;
    PageServer m_server;
};

TEST_F(SessionAcrossRuns, AKilledProgramStartsWithItsTabs) {
    ASSERT_TRUE(run_step("OpenThreeAndWait", true));
    EXPECT_TRUE(run_step("ComeBackByThemselves"));
}

TEST_F(SessionAcrossRuns, AClosedWindowsTabsComeBackWhenAsked) {
    ASSERT_TRUE(run_step("OpenThreeAndClose"));
    EXPECT_TRUE(run_step("ComeBackWhenAsked"));
}

}  // namespace
}  // namespace e2e
