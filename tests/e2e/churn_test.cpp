// Opening, loading and closing tabs over and over leaves nothing behind: no page view, web
// process, descriptor or main-loop source, and the private memory of the browser's own process
// and the engine's network process comes back to where it was once the first tabs had warmed the
// engine up. The figures of every process, the chrome's web process among them, are printed.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    // Of this process and the engine's processes below it. Proportional sizes also move when
    // other programs that map the same libraries start or end; private sizes are the browser's.
    long pss_kib = 0;
    long private_kib = 0;
    // The private part in web processes. Once the tabs are gone only the chrome's is left, whose
    // script heap swings by tens of MiB at its collector's pace, which no test can steer here.
    long web_private_kib = 0;
    long host_private_kib() const { return private_kib - web_private_kib; }
    int descriptors = 0;
    int web_processes = 0;
    int sources = 0;  // attached to the main context
    int page_views = 0;
    std::string by_process;  // "name private" of each counted process, for a failure's message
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

struct Memory {
    long pss_kib = 0;
    long private_kib = 0;
};

Memory memory_of(pid_t pid) {
    std::istringstream rollup(read_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    Memory memory;
    std::string line;
    while (std::getline(rollup, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        long kib = std::atol(line.c_str() + colon + 1);
        if (key == "Pss") {
            memory.pss_kib = kib;
        } else if (key == "Private_Clean" || key == "Private_Dirty") {
            memory.private_kib += kib;
        }
    }
    return memory;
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
        // Freed heap that the allocator keeps in its per-thread arenas is no leak, but it would
        // count as private memory; hand it back first so the figure follows what is still held.
        malloc_trim(0);
        Census now;
        for (const auto& [pid, name] : family()) {
            // The test's own X server and window manager are no part of the browser.
            if (pid == getpid() || name.rfind("WebKit", 0) == 0) {
                Memory memory = memory_of(pid);
                now.pss_kib += memory.pss_kib;
                now.private_kib += memory.private_kib;
                if (name == std::string("WebKitWebProcess").substr(0, 15)) {
                    now.web_private_kib += memory.private_kib;
                }
                now.by_process += " " + name + " " + std::to_string(memory.private_kib);
            }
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
    // Waits for the closed tabs' processes to end and for memory to hold still (collectors and
    // freed caches make it swing by tens of MiB for a while), then answers the census.
    Census settled(int web_processes) {
        Census now;
        long before = 0;
        wait_until(
            [&] {
                now = census();
                long host = now.host_private_kib();
                bool steady = before > 0 && std::labs(host - before) * 50 < before;
                before = host;
                return now.web_processes <= web_processes && steady;
            },
            20s);
        return now;
    }
    // What the closes let go of comes back when some census within the bound holds no more
    // descriptors and sources than the warm one, and memory under the ceiling: a connection or
    // a process's channel may close a little after the process has gone.
    Census back_to(const Census& warm, long ceiling_kib) {
        Census now;
        wait_until(
            [&] {
                now = census();
                return now.host_private_kib() <= ceiling_kib &&
                       now.descriptors <= warm.descriptors && now.sources <= warm.sources;
            },
            20s);
        return now;
    }
    // Opens, loads, shows and closes tabs from the chrome document itself, as its tab controller
    // would: one script for the lot, so the test adds no code of its own per tab to that document.
    void cycles(unsigned first, int count) {
        auto done =
            probe().run("shell",
                        R"js(
            const [first, count, base] = )js" +
                            Json::array({first, count, server().url("/churn")}).dump() + R"js(;
            const loaded = (id, url) => new Promise((resolve, reject) => {
              const since = Date.now();
              const look = () => {
                if (window.__events.some(([name, page]) => name === "browser:page" && page.id === id &&
                                                           page.url === url && page.loading === false)) {
                  resolve();
                } else if (Date.now() - since > 10000) {
                  reject(new Error(`tab ${id} did not load`));
                } else {
                  setTimeout(look, 5);
                }
              };
              look();
            });
            for (let id = first; id < first + count; ++id) {
              window.__events.length = 0;
              const url = `${base}?tab=${id}`;
              await tavrolinHost.invoke("open_page", {id, url});
              await loaded(id, url);
              await tavrolinHost.invoke("present_page",
                                        {id, viewport: {x: 0, y: 120, width: 640, height: 400}});
              await tavrolinHost.invoke("close_page", {id});
            }
            return count;
        )js",
                        120s);
        ASSERT_TRUE(done) << done.error();
    }
};

TEST_F(Churn, ThreeHundredTabsLeaveNothingBehind) {
    server().page("/churn", text_page("Churn", "<p>" + std::string(2000, 'x') + "</p>"));
    Census start = census();
    ASSERT_NO_FATAL_FAILURE(cycles(1000, kWarmUp));
    Census warm = settled(start.web_processes);
    ASSERT_NO_FATAL_FAILURE(cycles(1000 + kWarmUp, kCycles - kWarmUp));
    Census end = settled(start.web_processes);
    long ceiling = warm.host_private_kib() * 11 / 10;
    if (end.host_private_kib() > ceiling || end.descriptors > warm.descriptors ||
        end.sources > warm.sources) {
        end = back_to(warm, ceiling);
    }

    std::printf(
        "churn over %d tabs (warm-up %d), start -> warm -> end: PSS %ld -> %ld -> %ld KiB, "
        "private %ld -> %ld -> %ld KiB (%ld -> %ld -> %ld of it in web processes), descriptors %d "
        "-> %d -> %d, web processes %d -> %d "
        "-> %d, main-loop sources %d -> %d -> %d\n",
        kCycles, kWarmUp, start.pss_kib, warm.pss_kib, end.pss_kib, start.private_kib,
        warm.private_kib, end.private_kib, start.web_private_kib, warm.web_private_kib,
        end.web_private_kib, start.descriptors, warm.descriptors, end.descriptors,
        start.web_processes, warm.web_processes, end.web_processes, start.sources, warm.sources,
        end.sources);
    RecordProperty("pss_kib_warm", std::to_string(warm.pss_kib));
    RecordProperty("pss_kib_end", std::to_string(end.pss_kib));
    RecordProperty("private_kib_warm", std::to_string(warm.private_kib));
    RecordProperty("private_kib_end", std::to_string(end.private_kib));

    EXPECT_EQ(end.page_views, 0);
    EXPECT_EQ(end.web_processes, start.web_processes);
    EXPECT_LE(end.descriptors, warm.descriptors);
    EXPECT_LE(end.sources, warm.sources);
    EXPECT_LE(end.host_private_kib(), ceiling)
        << "memory grew by " << (end.host_private_kib() - warm.host_private_kib())
        << " KiB; warm:" << warm.by_process << "; end:" << end.by_process;
}

}  // namespace
}  // namespace e2e
