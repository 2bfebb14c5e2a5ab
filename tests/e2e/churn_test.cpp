// Opening, loading and closing tabs over and over leaves nothing behind: no page view, web
// process, descriptor or main-loop source, and the memory of all the browser's processes settles
// back to where it was once the first tabs had warmed the engine up.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

constexpr int kCycles = 300;
// The first tabs fill the engine's caches and start its shared processes for good.
constexpr int kWarmUp = 30;

struct Census {
    long pss_kib = 0;  // of this process and every process below it
    int descriptors = 0;
    int web_processes = 0;
    int sources = 0;  // attached to the main context
    int page_views = 0;
};

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// This process and its descendants, each with its command name.
std::map<pid_t, std::string> family() {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        std::string stat = read_text(entry.path() / "stat");
        size_t close = stat.rfind(')');
        size_t open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        names[pid] = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[pid] = parent;
    }
    std::map<pid_t, std::string> mine{{getpid(), names[getpid()]}};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents) {
            if (!mine.contains(pid) && mine.contains(parent)) {
                mine[pid] = names[pid];
                grew = true;
            }
        }
    }
    return mine;
}

long pss_kib(pid_t pid) {
    std::istringstream rollup(read_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Pss:", 0) == 0) {
            return std::atol(line.c_str() + 4);
        }
    }
    return 0;
}

int main_context_sources() {
    // Source ids count up from 1 in a context: a fresh one bounds the ids to look at.
    guint last = g_idle_add([](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_source_remove(last);
    int live = 0;
    for (guint id = 1; id < last; ++id) {
        if (g_main_context_find_source_by_id(nullptr, id)) {
            ++live;
        }
    }
    return live;
}

class Churn : public Browser {
protected:
    Census census() {
        Census now;
        for (const auto& [pid, name] : family()) {
            now.pss_kib += pss_kib(pid);
            // The kernel cuts command names at 15 characters.
            if (name == std::string("WebKitWebProcess").substr(0, 15)) {
                ++now.web_processes;
            }
        }
        std::error_code error;
        for ([[maybe_unused]] const auto& fd :
             std::filesystem::directory_iterator("/proc/self/fd", error)) {
            ++now.descriptors;
        }
        now.sources = main_context_sources();
        now.page_views = static_cast<int>(page_labels().size());
        return now;
    }
    // Waits for the closed tabs' processes to end, then takes the census.
    Census settled(int web_processes) {
        wait_until([&] { return census().web_processes <= web_processes; }, 20s);
        // Let the engine finish what the last close started before memory is read.
        wait_until([] { return false; }, 500ms);
        return census();
    }
    void cycle(unsigned id) {
        std::string path = "/churn?tab=" + std::to_string(id);
        run("shell", "window.__events.length = 0;");
        auto opened = invoke("open_page", {{"id", id}, {"url", server().url(path)}});
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_TRUE(wait_until([&] { return page_loaded(id, path); })) << "tab " << id;
        auto shown = invoke(
            "present_page",
            {{"id", id}, {"viewport", {{"x", 0}, {"y", 120}, {"width", 640}, {"height", 400}}}});
        ASSERT_TRUE(shown) << shown.error();
        auto closed = invoke("close_page", {{"id", id}});
        ASSERT_TRUE(closed) << closed.error();
    }
};

TEST_F(Churn, ThreeHundredTabsLeaveNothingBehind) {
    server().page("/churn", text_page("Churn", "<p>" + std::string(2000, 'x') + "</p>"));
    Census start = census();
    unsigned id = 1000;
    for (int i = 0; i < kWarmUp; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle(id++));
    }
    Census warm = settled(start.web_processes);
    for (int i = kWarmUp; i < kCycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle(id++));
    }
    Census end = settled(start.web_processes);

    std::printf(
        "churn over %d tabs (warm-up %d): PSS %ld -> %ld -> %ld KiB, descriptors %d -> %d "
        "-> %d, web processes %d -> %d -> %d, main-loop sources %d -> %d -> %d\n",
        kCycles, kWarmUp, start.pss_kib, warm.pss_kib, end.pss_kib, start.descriptors,
        warm.descriptors, end.descriptors, start.web_processes, warm.web_processes,
        end.web_processes, start.sources, warm.sources, end.sources);
    RecordProperty("pss_kib_warm", std::to_string(warm.pss_kib));
    RecordProperty("pss_kib_end", std::to_string(end.pss_kib));

    EXPECT_EQ(end.page_views, 0);
    EXPECT_EQ(end.web_processes, start.web_processes);
    EXPECT_LE(end.descriptors, warm.descriptors);
    EXPECT_LE(end.sources, warm.sources);
    EXPECT_LE(end.pss_kib, warm.pss_kib * 11 / 10)
        << "memory grew by " << (end.pss_kib - warm.pss_kib) << " KiB";
}

}  // namespace
}  // namespace e2e
