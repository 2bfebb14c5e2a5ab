// The shipped program itself: one frameless window of the configured size that cannot be made
// smaller than its minimum, which a close ends with status 0; and status 101 with one line when
// there is no display. Then the program as its package installs it, started directly and through
// xdg-open once it is the default browser.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// This process's environment with some variables changed; an empty value removes one.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& changes = {})
        : m_variables(g_get_environ()) {
        for (const auto& [name, value] : changes) {
            m_variables = value.empty()
                              ? g_environ_unsetenv(m_variables, name.c_str())
                              : g_environ_setenv(m_variables, name.c_str(), value.c_str(), TRUE);
        }
    }
    ~Environment() { g_strfreev(m_variables); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    char** get() const { return m_variables; }

private:
    char** m_variables;
};

std::vector<char*> argv_of(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// A started copy of a program (the browser unless told), in a process group of its own, which
// ends (and is reaped) with the test at the latest.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) : Program(TAVROLIN_BROWSER, args) {}
    Program(const std::string& program, const std::vector<std::string>& args,
            const Environment& env = Environment()) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        auto argv = argv_of(all);
        auto own_group = [](gpointer) { setpgid(0, 0); };
        g_spawn_async_with_pipes(nullptr, argv.data(), env.get(),
                                 GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                 own_group, nullptr, &m_pid, nullptr, nullptr, &m_stderr, nullptr);
    }
    ~Program() {
        if (m_pid > 0 && !m_status) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stderr >= 0) {
            close(m_stderr);
        }
    }
    // Its exit status, once it has ended within the time.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
        wait_until(
            [&] {
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                return m_status.has_value();
            },
            timeout);
        return m_status;
    }
    std::string error_output() {
        std::string text;
        char buffer[512];
        ssize_t got;
        while ((got = read(m_stderr, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
        return text;
    }
    GPid pid() const { return m_pid; }
    // Where a program that should have ended stands, for the failure's message: whether its
    // window is still there, and each thread's stack where gdb can read them.
    std::string hang_report(const std::string& window) const {
        bool shown = Session::get().run({"xwininfo", "-id", window}) == 0;
        std::string stacks;
        Session::get().run({"timeout", "30", "gdb", "-p", std::to_string(m_pid), "-batch", "-ex",
                            "thread apply all bt 12"},
                           &stacks);
        return std::string(shown ? "its window is still there" : "its window is gone") +
               "; its threads:\n" + (stacks.empty() ? "(gdb read nothing)" : stacks);
    }

private:
    GPid m_pid = 0;
    int m_stderr = -1;
    std::optional<int> m_status;
};

// What a tool prints once it has run successfully within the bound, or nothing.
std::string output_of(const std::vector<std::string>& argv) {
    std::string out;
    wait_until([&] { return Session::get().run(argv, &out) == 0; }, 5s);
    return out;
}

// Runs a program to its end in an environment; answers its exit status, or -1.
int run_in(const Environment& env, const std::vector<std::string>& args,
           std::string* output = nullptr, std::string* error_output = nullptr) {
    auto argv = argv_of(args);
    char* out = nullptr;
    char* err = nullptr;
    int status = -1;
    bool ran = g_spawn_sync(nullptr, argv.data(), env.get(), G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                            &out, &err, &status, nullptr);
    if (output) {
        *output = out ? out : "";
    }
    if (error_output) {
        *error_output = err ? err : "";
    }
    g_free(out);
    g_free(err);
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Visible top-level windows by X id that xdotool's search criteria match, or nothing when
// xdotool could not tell: it ends with an error when a window goes while it walks the tree, and
// when it finds none.
std::optional<std::vector<std::string>> windows_matching(const std::vector<std::string>& criteria) {
    std::vector<std::string> argv{"xdotool", "search", "--all", "--onlyvisible"};
    argv.insert(argv.end(), criteria.begin(), criteria.end());
    std::string out;
    if (Session::get().run(argv, &out) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            ids.push_back(line);
        }
    }
    return ids;
}

// Waits until xdotool answers the windows the criteria match and they satisfy the condition;
// answers the last list it gave.
std::vector<std::string> await_windows(
    const std::vector<std::string>& criteria,
    const std::function<bool(const std::vector<std::string>&)>& want =
        [](const std::vector<std::string>& windows) { return !windows.empty(); }) {
    std::vector<std::string> last;
    wait_until(
        [&] {
            auto windows = windows_matching(criteria);
            if (!windows) {
                return false;
            }
            last = *windows;
            return want(last);
        },
        20s);
    return last;
}

// The search criteria for a program's visible top-level windows.
std::vector<std::string> criteria_of(GPid pid) {
    return {"--pid", std::to_string(pid), "--name", "."};
}

// A window's size as xwininfo reports it, or nothing when it cannot tell.
std::optional<std::pair<int, int>> size_of(const std::string& id) {
    std::string info;
    if (Session::get().run({"xwininfo", "-id", id}, &info) != 0) {
        return std::nullopt;
    }
    size_t width = info.find("Width:");
    size_t height = info.find("Height:");
    if (width == std::string::npos || height == std::string::npos) {
        return std::nullopt;
    }
    return std::pair{std::atoi(info.c_str() + width + 6), std::atoi(info.c_str() + height + 7)};
}

::testing::AssertionResult takes_size(const std::string& id, std::pair<int, int> want) {
    std::optional<std::pair<int, int>> got;
    if (wait_until([&] { return (got = size_of(id)) == want; }, 5s)) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "window " << id << " is ";
    if (got) {
        failure << got->first << "x" << got->second;
    } else {
        failure << "of no size xwininfo could tell";
    }
    return failure << ", not " << want.first << "x" << want.second;
}

// Closes a window as the system does: through the window manager, once the window has the focus.
void close_window(const std::string& id) {
    EXPECT_TRUE(wait_until(
        [&] {
            std::string active;
            Session::get().run({"xdotool", "windowactivate", id});
            return Session::get().run({"xdotool", "getactivewindow"}, &active) == 0 &&
                   active == id + "\n";
        },
        5s))
        << "window " << id << " did not take the focus";
    Session::get().xdotool({"key", "alt+F4"});
}

TEST(Smoke, OneFramelessWindowThatClosesWithStatusZero) {
    ASSERT_FALSE(Session::get().display().empty());
    // Arguments that are not a web address change nothing but a line on stderr.
    Program program({"--help", "ftp://example.com/", "-x"});
    ASSERT_GT(program.pid(), 0);
    std::vector<std::string> windows = await_windows(criteria_of(program.pid()));
    ASSERT_FALSE(windows.empty()) << "no window appeared";
    ASSERT_EQ(windows.size(), 1u);
    const std::string& id = windows[0];

    std::string properties =
        output_of({"xprop", "-id", id, "WM_NAME", "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS"});
    EXPECT_NE(properties.find("WM_NAME(STRING) = \"Tavrolin Browser\""), std::string::npos)
        << properties;
    // Motif hints with the decorations flag set and no decorations: no system frame.
    EXPECT_NE(properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"),
              std::string::npos)
        << properties;
    EXPECT_NE(properties.find("minimum size: 460 by 440"), std::string::npos) << properties;
    EXPECT_TRUE(takes_size(id, {1160, 760}));

    // Asked to shrink below its minimum, it stops there.
    Session::get().xdotool({"windowsize", id, "200", "150"});
    EXPECT_TRUE(takes_size(id, {460, 440}));

    close_window(id);
    auto status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end: " << program.hang_report(id);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.error_output(),
              "tavrolin-browser: takes one http or https address; other arguments are ignored.\n");
}

TEST(Smoke, EveryStartIsItsOwnProcessAndWindow) {
    ASSERT_FALSE(Session::get().display().empty());
    Program first({});
    Program second({});
    std::vector<std::string> a = await_windows(criteria_of(first.pid()));
    std::vector<std::string> b = await_windows(criteria_of(second.pid()));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(a, b);
    // Closing one leaves the other running, with its window.
    close_window(a[0]);
    EXPECT_EQ(first.wait_exit(20s), std::optional<int>(0));
    EXPECT_EQ(await_windows(criteria_of(second.pid()), [&](const auto& now) { return now == b; }),
              b);
    EXPECT_EQ(second.wait_exit(0ms), std::nullopt) << "the second program ended too";
}

// A home of its own, made empty and removed with the test; the program's environment points every
// XDG folder into it.
class PrivateHome {
public:
    PrivateHome() {
        char* made = g_dir_make_tmp("tavrolin-home-XXXXXX", nullptr);
        m_path = made ? made : "";
        g_free(made);
    }
    ~PrivateHome() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
    std::map<std::string, std::string> variables() const {
        return {{"HOME", m_path},
                {"XDG_DATA_HOME", m_path + "/data"},
                {"XDG_CACHE_HOME", m_path + "/cache"},
                {"XDG_CONFIG_HOME", m_path + "/config"}};
    }
    // Whether the engine's files of the chrome's local storage hold the text yet, as UTF-8 or as
    // the UTF-16 the engine may keep values in.
    bool holds_stored(const std::string& text) const {
        std::string wide;
        for (char c : text) {
            wide += c;
            wide += '\0';
        }
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(
                 m_path + "/data/tavrolin-browser/localstorage", error)) {
            gchar* bytes = nullptr;
            gsize length = 0;
            if (g_file_get_contents(file.path().c_str(), &bytes, &length, nullptr)) {
                std::string content(bytes, length);
                g_free(bytes);
                if (content.find(text) != std::string::npos ||
                    content.find(wide) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }
    // The files under the home that lie outside the program's profile and cache folders.
    std::vector<std::string> strays() const {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::string inside = it->path().string().substr(m_path.size());
            bool kept = inside.starts_with("/data/tavrolin-browser") ||
                        inside.starts_with("/cache/tavrolin-browser");
            if (!kept && !it->is_directory()) {
                found.push_back(inside);
            }
        }
        return found;
    }

private:
    std::string m_path;
};

// Started with an address, the program loads it; closed through the window manager, it ends.
void browse_once(const PrivateHome& home, PageServer& server, const std::string& path,
                 const std::string& host = "127.0.0.1") {
    int before = server.requests(path);
    Program program(TAVROLIN_BROWSER, {server.url(path, host)}, Environment(home.variables()));
    ASSERT_GT(program.pid(), 0);
    std::vector<std::string> windows = await_windows(criteria_of(program.pid()));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(wait_until([&] { return server.requests(path) > before; }, 20s))
        << "the address on the command line was not loaded";
    close_window(windows[0]);
    auto status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value())
        << "the program did not end: " << program.hang_report(windows[0]);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.error_output(), "");
}

TEST(Smoke, CookiesWithAnAgeOutliveARestartAndSessionAndThirdPartyOnesDoNot) {
    ASSERT_FALSE(Session::get().display().empty());
    PrivateHome home;
    PageServer server;
    server.page("/set", text_page("Set", "<iframe src=\"" + server.url("/embedded", "localhost") +
                                             "\"></iframe>"));
    server.header("/set", "Set-Cookie", "kept=1; Max-Age=86400; Path=/");
    server.header("/set", "Set-Cookie", "gone=1; Path=/");
    server.page("/embedded", text_page("Embedded"));
    server.header("/embedded", "Set-Cookie", "tracker=1; Max-Age=86400; Path=/");
    server.page("/check", text_page("Check"));

    ASSERT_NO_FATAL_FAILURE(browse_once(home, server, "/set"));
    EXPECT_TRUE(wait_until([&] { return server.requests("/embedded") > 0; }, 1s))
        << "the embedded page was not asked for";

    ASSERT_NO_FATAL_FAILURE(browse_once(home, server, "/check"));
    EXPECT_EQ(server.cookies("/check"), "kept=1");
    // The site the frame came from, visited itself, was given nothing.
    ASSERT_NO_FATAL_FAILURE(browse_once(home, server, "/check", "localhost"));
    EXPECT_EQ(server.cookies("/check"), "");

    EXPECT_EQ(home.strays(), std::vector<std::string>{});
}

TEST(Smoke, ASecondWindowOverTheProfileDoesNotBringBackTheFirstOnesTabs) {
    ASSERT_FALSE(Session::get().display().empty());
    PrivateHome home;
    PageServer server;
    server.page("/first", text_page("First"));
    server.page("/second", text_page("Second"));
    Program first(TAVROLIN_BROWSER, {server.url("/first")}, Environment(home.variables()));
    std::vector<std::string> a = await_windows(criteria_of(first.pid()));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_TRUE(wait_until([&] { return server.requests("/first") == 1; }, 20s));
    ASSERT_TRUE(wait_until([&] { return home.holds_stored("/first"); }, 10s))
        << "the first window's tab was not stored";

    // The first window's tab would load before the address given to the second.
    Program second(TAVROLIN_BROWSER, {server.url("/second")}, Environment(home.variables()));
    std::vector<std::string> b =
        await_windows(criteria_of(second.pid()), [](const auto& now) { return now.size() == 1; });
    ASSERT_EQ(b.size(), 1u);
    ASSERT_TRUE(wait_until([&] { return server.requests("/second") == 1; }, 20s));
    EXPECT_EQ(server.requests("/first"), 1);

    close_window(b[0]);
    EXPECT_EQ(second.wait_exit(20s), std::optional<int>(0));
    close_window(a[0]);
    EXPECT_EQ(first.wait_exit(20s), std::optional<int>(0));
}

TEST(Smoke, WithoutADisplayItSaysSoAndEndsWith101) {
    std::string text;
    int status = run_in(Environment({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}), {TAVROLIN_BROWSER},
                        nullptr, &text);
    EXPECT_EQ(status, 101);
    EXPECT_EQ(text.rfind("could not run Tavrolin Browser: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The root the package check unpacked the package into; empty when the test runs without one.
std::string installed_root() {
    const char* root = g_getenv("TAVROLIN_INSTALLED_ROOT");
    return root ? root : "";
}

TEST(Installed, StartsFromThePackageAndClosesWithStatusZero) {
    const std::string root = installed_root();
    if (root.empty()) {
        GTEST_SKIP() << "TAVROLIN_INSTALLED_ROOT names no unpacked package";
    }
    ASSERT_FALSE(Session::get().display().empty());
    Program program(root + "/usr/bin/tavrolin-browser", {});
    ASSERT_GT(program.pid(), 0);
    std::vector<std::string> windows = await_windows(criteria_of(program.pid()));
    ASSERT_FALSE(windows.empty()) << "no window appeared";
    EXPECT_EQ(windows.size(), 1u);
    close_window(windows[0]);
    auto status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value())
        << "the program did not end: " << program.hang_report(windows[0]);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.error_output(), "");
}

TEST(Installed, IsTheDefaultBrowserThatXdgOpenStarts) {
    const std::string root = installed_root();
    if (root.empty()) {
        GTEST_SKIP() << "TAVROLIN_INSTALLED_ROOT names no unpacked package";
    }
    ASSERT_FALSE(Session::get().display().empty());
    const std::string installed = root + "/usr/bin/tavrolin-browser";
    // The unpacked root stands where a system's /usr would, on a desktop the xdg tools know no
    // session of, so they take their generic way through mimeapps.list in the test's home.
    std::map<std::string, std::string> desktop{
        {"PATH", root + "/usr/bin:" + g_getenv("PATH")},
        {"XDG_DATA_DIRS", root + "/usr/share:/usr/share"},
        {"XDG_CURRENT_DESKTOP", "X-Generic"},
        {"DESKTOP_SESSION", ""},
        {"GNOME_DESKTOP_SESSION_ID", ""},
        {"KDE_FULL_SESSION", ""},
        {"BROWSER", ""},
    };
    Environment env(desktop);
    std::string out;
    std::string err;
    ASSERT_EQ(
        run_in(env, {"xdg-settings", "set", "default-web-browser", "tavrolin-browser.desktop"},
               &out, &err),
        0)
        << "xdg-settings (from xdg-utils) could not set the default browser: " << out << err;
    run_in(env, {"xdg-settings", "get", "default-web-browser"}, &out);
    EXPECT_EQ(out, "tavrolin-browser.desktop\n");
    for (const char* scheme : {"x-scheme-handler/http", "x-scheme-handler/https"}) {
        run_in(env, {"xdg-mime", "query", "default", scheme}, &out);
        EXPECT_EQ(out, "tavrolin-browser.desktop\n") << scheme;
    }

    // Were the entry not found, xdg-open would try the browsers it knows; `false` fails instead.
    desktop["BROWSER"] = "false";
    Program opener("xdg-open", {"https://example.com/"}, Environment(desktop));
    std::vector<std::string> windows = await_windows({"--name", "^Tavrolin Browser$"});
    ASSERT_FALSE(windows.empty()) << "xdg-open started no browser window";
    ASSERT_EQ(windows.size(), 1u);
    std::string pid = output_of({"xdotool", "getwindowpid", windows[0]});
    std::error_code ignored;
    EXPECT_EQ(
        std::filesystem::read_symlink("/proc/" + pid.substr(0, pid.find('\n')) + "/exe", ignored),
        std::filesystem::path(installed));
    // xdg-open waits for the program it started and ends as it does.
    close_window(windows[0]);
    EXPECT_EQ(opener.wait_exit(20s), std::optional<int>(0));
}

}  // namespace
}  // namespace e2e
