// The shipped program itself: one frameless window of the configured size that cannot be made
// smaller than its minimum, which a close ends with status 0; and status 101 with one line when
// there is no display.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// A started copy of the program, ended (and reaped) with the test at the latest.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>(TAVROLIN_BROWSER)};
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                 nullptr, &m_pid, nullptr, nullptr, &m_stderr, nullptr);
    }
    ~Program() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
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

// The program's visible top-level windows by X id.
std::vector<std::string> windows_of(GPid pid) {
    std::vector<std::string> ids;
    std::string out = output_of({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                 std::to_string(pid), "--name", "."});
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

int geometry(const std::string& id, const std::string& field) {
    std::string info = output_of({"xwininfo", "-id", id});
    size_t at = info.find(field + ":");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + field.size() + 1));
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

    // Closed by the window manager, as the system closes it.
    Session::get().run({"xdotool", "windowactivate", "--sync", id});
    Session::get().run({"xdotool", "key", "alt+F4"});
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
    Session::get().run({"xdotool", "windowactivate", "--sync", a[0]});
    Session::get().run({"xdotool", "key", "alt+F4"});
    EXPECT_EQ(first.wait_exit(20s), std::optional<int>(0));
    EXPECT_EQ(windows_of(second.pid()), b);
}

TEST(Smoke, WithoutADisplayItSaysSoAndEndsWith101) {
    std::string out;
    std::vector<char*> argv{const_cast<char*>(TAVROLIN_BROWSER), nullptr};
    gchar** env = g_get_environ();
    env = g_environ_unsetenv(env, "DISPLAY");
    env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
    char* error_text = nullptr;
    int status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                             &error_text, &status, nullptr));
    g_strfreev(env);
    std::string text = error_text ? error_text : "";
    g_free(error_text);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_EQ(text.rfind("could not run Tavrolin Browser: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
}  // namespace e2e
