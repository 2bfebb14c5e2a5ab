// The shipped program itself: one frameless window of the configured size that cannot be made
// smaller than its minimum, which a close ends with status 0; and status 101 with one line when
// there is no display. Then the program as its package installs it, started directly and through
// xdg-open once it is the default browser.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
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

private:
    GPid m_pid = 0;
    int m_stderr = -1;
    std::optional<int> m_status;
};

std::string output_of(const std::vector<std::string>& argv) {
    std::string out;
    Session::get().run(argv, &out);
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

// Visible top-level windows by X id that xdotool's search criteria match.
std::vector<std::string> windows_matching(const std::vector<std::string>& criteria) {
    std::vector<std::string> ids;
    std::vector<std::string> argv{"xdotool", "search", "--all", "--onlyvisible"};
    argv.insert(argv.end(), criteria.begin(), criteria.end());
    std::string out = output_of(argv);
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        if (!line.empty()) {
            ids.push_back(line);
        }
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return ids;
}

// The program's visible top-level windows by X id.
std::vector<std::string> windows_of(GPid pid) {
    return windows_matching({"--pid", std::to_string(pid), "--name", "."});
}

int geometry(const std::string& id, const std::string& field) {
    std::string info = output_of({"xwininfo", "-id", id});
    size_t at = info.find(field + ":");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + field.size() + 1));
}

// Closes a window as the system does: through the window manager.
void close_window(const std::string& id) {
    Session::get().run({"xdotool", "windowactivate", "--sync", id});
    Session::get().run({"xdotool", "key", "alt+F4"});
}

TEST(Smoke, OneFramelessWindowThatClosesWithStatusZero) {
    ASSERT_FALSE(Session::get().display().empty());
    // Arguments change nothing.
    Program program({"--help", "https://example.com/", "-x"});
    ASSERT_GT(program.pid(), 0);
    std::vector<std::string> windows;
    ASSERT_TRUE(wait_until([&] { return !(windows = windows_of(program.pid())).empty(); }, 20s))
        << "no window appeared";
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
    EXPECT_EQ(geometry(id, "Width"), 1160);
    EXPECT_EQ(geometry(id, "Height"), 760);

    // Asked to shrink below its minimum, it stops there.
    Session::get().run({"xdotool", "windowsize", id, "200", "150"});
    EXPECT_TRUE(wait_until([&] { return geometry(id, "Width") != 1160; }, 3s));
    EXPECT_EQ(geometry(id, "Width"), 460);
    EXPECT_EQ(geometry(id, "Height"), 440);

    close_window(id);
    auto status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.error_output(), "");
}

TEST(Smoke, EveryStartIsItsOwnProcessAndWindow) {
    ASSERT_FALSE(Session::get().display().empty());
    Program first({});
    Program second({});
    std::vector<std::string> a;
    std::vector<std::string> b;
    ASSERT_TRUE(wait_until(
        [&] {
            a = windows_of(first.pid());
            b = windows_of(second.pid());
            return !a.empty() && !b.empty();
        },
        20s));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_NE(a, b);
    // Closing one leaves the other running.
    close_window(a[0]);
    EXPECT_EQ(first.wait_exit(20s), std::optional<int>(0));
    // A search that meets the first window's frame as it goes finds nothing; ask again.
    std::vector<std::string> left;
    EXPECT_TRUE(wait_until([&] { return (left = windows_of(second.pid())) == b; }, 5s))
        << left.size() << " windows";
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
    std::vector<std::string> windows;
    ASSERT_TRUE(wait_until([&] { return !(windows = windows_of(program.pid())).empty(); }, 20s))
        << "no window appeared";
    EXPECT_EQ(windows.size(), 1u);
    close_window(windows[0]);
    auto status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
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
    std::vector<std::string> windows;
    ASSERT_TRUE(wait_until(
        [&] {
            return !(windows = windows_matching({"--name", "^Tavrolin Browser$"})).empty();
        },
        20s))
        << "xdg-open started no browser window";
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
