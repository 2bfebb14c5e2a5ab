// The driver's eyes on programs it cannot look into (the shipped browser, the peer browsers): the
// memory and processor time of a process tree from /proc, and a page's pixels or a window on the
// X screen. One command a line on standard input, one answer a line on standard output:
//
//   pss PID                        ok KIB | gone
//   cpu PID MS                     ok NS | gone          (CPU time of the tree over MS ms)
//   tree PID                       ok PID...             (the root first)
//   window PID TIMEOUT_MS          ok AT_NS XID X Y WIDTH HEIGHT | timeout
//   watch RRGGBB PIXELS TIMEOUT_MS ok AT_NS | timeout    (PIXELS of that colour on screen)
//   count RRGGBB                   ok PIXELS
//
// Times are on the monotonic clock, as the driver's process.hrtime. Anything else is answered
// with "error" and the reason; the probe goes on.
#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "clock.h"
#include "proc_tree.h"
#include "screen_watch.h"

namespace {

// Rows this far apart cross any page view; fewer rows keep each look cheap for the X server.
constexpr int kRowStep = 40;
constexpr auto kScreenInterval = std::chrono::milliseconds(2);
// How stale the list of a program's processes may be when its windows are looked for.
constexpr std::int64_t kTreeRefresh = 20000000;

// Windows come and go while they are looked at; such errors are expected, not fatal.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

bool read_number(std::istream& in, std::int64_t& value) {
    std::string text;
    if (!(in >> text)) {
        return false;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

std::int64_t deadline_after(std::int64_t ms) {
    return bench::now_ns() + ms * 1000000;
}

class Probe {
public:
    std::string answer(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::int64_t pid = 0;
        std::int64_t number = 0;
        if (command == "pss" && read_number(in, pid)) {
            auto kib = bench::tree_pss_kib(static_cast<pid_t>(pid));
            return kib ? "ok " + std::to_string(*kib) : "gone";
        }
        if (command == "cpu" && read_number(in, pid) && read_number(in, number)) {
            auto before = bench::sample_tree_cpu(static_cast<pid_t>(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(number));
            auto after = bench::sample_tree_cpu(static_cast<pid_t>(pid));
            if (!before || !after) {
                return "gone";
            }
            return "ok " + std::to_string(bench::cpu_between(*before, *after));
        }
        if (command == "tree" && read_number(in, pid)) {
            std::string text = "ok";
            for (pid_t member : bench::process_tree(static_cast<pid_t>(pid))) {
                text += " " + std::to_string(member);
            }
            return text;
        }
        if (command == "window" && read_number(in, pid) && read_number(in, number)) {
            if (!screen()) {
                return "error " + m_screen_error;
            }
            // The window may belong to a process the program started (a launcher script's).
            std::vector<pid_t> tree;
            std::int64_t tree_read = 0;
            auto belongs = [&](pid_t owner) {
                if (owner == pid) {
                    return true;
                }
                if (bench::now_ns() - tree_read > kTreeRefresh) {
                    tree = bench::process_tree(static_cast<pid_t>(pid));
                    tree_read = bench::now_ns();
                }
                return std::ranges::count(tree, owner) > 0;
            };
            auto found = m_screen->wait_for_window(belongs, deadline_after(number));
            if (!found) {
                return "timeout";
            }
            std::ostringstream out;
            out << "ok " << found->at_ns << ' ' << found->id << ' ' << found->area.x << ' '
                << found->area.y << ' ' << found->area.width << ' ' << found->area.height;
            return out.str();
        }
        if (command == "still") {
            bench::Area area;
            std::int64_t values[6];
            for (auto& value : values) {
                if (!read_number(in, value)) {
                    return "error usage: still X Y WIDTH HEIGHT QUIET_MS TIMEOUT_MS";
                }
            }
            if (!screen()) {
                return "error " + m_screen_error;
            }
            area = bench::Area{static_cast<int>(values[0]), static_cast<int>(values[1]),
                               static_cast<int>(values[2]), static_cast<int>(values[3])};
            auto settled = m_screen->wait_for_still(area, std::chrono::milliseconds(values[4]),
                                                    deadline_after(values[5]));
            return settled ? "ok " + std::to_string(*settled) : "timeout";
        }
        if (command == "watch" || command == "count") {
            std::string text;
            in >> text;
            auto colour = bench::parse_rgb(text);
            if (!colour) {
                return "error not a colour: " + text;
            }
            if (!screen()) {
                return "error " + m_screen_error;
            }
            auto rows = m_screen->screen_rows(kRowStep);
            if (command == "count") {
                return "ok " + std::to_string(m_screen->count(rows, *colour));
            }
            std::int64_t pixels = 0;
            if (!read_number(in, pixels) || !read_number(in, number)) {
                return "error usage: watch RRGGBB PIXELS TIMEOUT_MS";
            }
            auto seen = m_screen->wait_for(rows, *colour, static_cast<int>(pixels),
                                           deadline_after(number), kScreenInterval);
            return seen ? "ok " + std::to_string(*seen) : "timeout";
        }
        return "error not understood: " + line;
    }

private:
    // Opened on first use, so that the /proc commands need no display.
    bool screen() {
        if (!m_screen && m_screen_error.empty()) {
            XSetErrorHandler(ignore_x_error);
            m_screen = bench::ScreenWatch::open(m_screen_error);
        }
        return m_screen != nullptr;
    }

    std::unique_ptr<bench::ScreenWatch> m_screen;
    std::string m_screen_error;
};

}  // namespace

int main() {
    Probe probe;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) {
            continue;
        }
        std::cout << probe.answer(line) << std::endl;
    }
    return 0;
}
