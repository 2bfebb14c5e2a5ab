// Opening, loading and closing tabs over and over leaves nothing behind: no page view, web
// process, descriptor or main-loop source, and the memory of the browser's own process and the
// engine's network process comes back to where it was once the first tabs had warmed the engine
// up, but for what the engine itself keeps of every web view it has made, measured here on bare
// web views. The figures of every process, the chrome's web process among them, are printed.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

constexpr int kCycles = 300;
// The first tabs fill the engine's caches and start its shared processes for good.
constexpr int kWarmUp = 30;
constexpr int kCounted = kCycles - kWarmUp;
// Tabs, or bare views, between two looks at the heap.
constexpr int kBatch = 10;
// What the browser may keep of a tab beyond what the engine keeps of a bare view.
constexpr double kHeapPerTabKib = 2;

struct Census {
    // Of this process and the engine's processes below it. Proportional sizes move when other
    // programs that map the same libraries start or end, and so do the clean pages of libraries
    // that only this process maps at the moment; the written private pages are the browser's.
    long pss_kib = 0;
    long private_kib = 0;
    // The private part in web processes. Once the tabs are gone only the chrome's is left, whose
    // script heap swings by tens of MiB at its collector's pace, which no test can steer here.
    long web_private_kib = 0;
    long host_private_kib() const { return private_kib - web_private_kib; }
    // Bytes the allocator hands out in this process, freed ones given back first.
    long heap_kib = 0;
    int descriptors = 0;
    std::map<int, std::string> open_files;  // descriptor -> what it refers to
    int web_processes = 0;
    int sources = 0;  // attached to the main context
    std::map<guint, std::string> source_names;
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

// Bytes the allocator hands out in this process, from its arenas and in mappings of their own
// alike (which of the two a large block takes moves with the allocator's threshold), in KiB.
long heap_kib() {
    // Freed heap that the allocator keeps in its per-thread arenas is no leak; hand it back first
    // so the figure follows what is still held.
    malloc_trim(0);
    struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// (count, heap KiB) after each batch of tabs or views.
using Samples = std::vector<std::pair<int, long>>;

// How much the heap grows per tab or view over the samples: the median of the slopes between
// every two of them, which a collector's or a cache's step at one moment barely moves, where
// the difference of two single figures takes it whole.
double growth_per_item_kib(const Samples& samples) {
    std::vector<double> slopes;
    for (size_t i = 0; i < samples.size(); ++i) {
        for (size_t j = i + 1; j < samples.size(); ++j) {
            slopes.push_back(static_cast<double>(samples[j].second - samples[i].second) /
                             (samples[j].first - samples[i].first));
        }
    }
    if (slopes.empty()) {
        return 0;
    }
    auto middle = slopes.begin() + static_cast<long>(slopes.size() / 2);
    std::nth_element(slopes.begin(), middle, slopes.end());
    return *middle;
}

std::string samples_text(const Samples& samples) {
    std::string text;
    for (const auto& [count, kib] : samples) {
        text += " " + std::to_string(count) + ":" + std::to_string(kib);
    }
    return text;
}

// What the census after the churn may hold at most.
struct Bounds {
    long host_private_kib = 0;
    int descriptors = 0;
    int sources = 0;
};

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
        } else if (key == "Private_Dirty") {
            memory.private_kib += kib;
        }
    }
    return memory;
}

// The sources attached to the main context, by id, with their names where they have one.
std::map<guint, std::string> main_context_sources() {
    // Source ids count up from 1 in a context: a fresh one bounds the ids to look at.
    guint last = g_idle_add([](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_source_remove(last);
    std::map<guint, std::string> live;
    for (guint id = 1; id < last; ++id) {
        if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) {
            const char* name = g_source_get_name(source);
            live[id] = name ? name : "unnamed";
        }
    }
    return live;
}

class Churn : public Browser {
protected:
    Census census() {
        // Freed heap that the allocator keeps would count as private memory: it goes back first.
        Census now;
        now.heap_kib = heap_kib();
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
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            ++now.descriptors;
            std::error_code unreadable;
            now.open_files[std::atoi(fd.path().filename().c_str())] =
                std::filesystem::read_symlink(fd.path(), unreadable).string();
        }
        now.source_names = main_context_sources();
        now.sources = static_cast<int>(now.source_names.size());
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
                // The view kept ready for the next tab is made again a moment after each tab.
                return now.web_processes <= web_processes && steady &&
                       probe().backend().spare_child_ready();
            },
            20s);
        return now;
    }
    // What the closes let go of comes back when some census within the time stays within the
    // bounds: a connection or a process's channel may close a little after the process has gone.
    Census back_to(const Bounds& ceiling) {
        Census now;
        wait_until(
            [&] {
                now = census();
                return within(now, ceiling);
            },
            20s);
        return now;
    }
    static bool within(const Census& now, const Bounds& ceiling) {
        return now.host_private_kib() <= ceiling.host_private_kib &&
               now.descriptors <= ceiling.descriptors && now.sources <= ceiling.sources;
    }
    // The heap the engine keeps of each web view it makes and lets go of, with nothing of the
    // browser around it: bare views like the chrome's, made and destroyed one after the other,
    // a batch at a time with a look at the heap after each.
    Samples engine_heap(int views) {
        Samples samples;
        for (int made = 0;; made += kBatch) {
            // Let what the views queued on their way out run.
            wait_until([] { return false; }, 100ms);
            samples.emplace_back(made, heap_kib());
            if (made >= views) {
                return samples;
            }
            for (int i = 0; i < kBatch; ++i) {
                GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                                          probe().view("shell"), nullptr));
                g_object_ref_sink(view);
                gtk_widget_destroy(view);
                g_object_unref(view);
            }
        }
    }
    // Opens, loads, shows and closes tabs from the chrome document itself, as its tab controller
    // would: one script for each batch of tabs, so the test adds next to no code of its own per
    // tab to that document. A tab's load has its own bound in the script; a batch's bound only
    // catches a call that never settles, so a slow, loaded machine fails nothing. heap, when
    // given, gets a look at the heap before the first batch and after each.
    void cycles(unsigned first, int count, Samples* heap = nullptr) {
        if (heap) {
            heap->emplace_back(0, heap_kib());
        }
        for (int done = 0; done < count; done += kBatch) {
            int now = std::min(kBatch, count - done);
            ASSERT_NO_FATAL_FAILURE(batch(first + done, now));
            if (heap) {
                heap->emplace_back(done + now, heap_kib());
            }
        }
    }
    void batch(unsigned first, int count) {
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
                        std::chrono::seconds(15) * count);
        ASSERT_TRUE(done) << done.error();
    }
};

// What is in the later of two censuses and not in the earlier: descriptors by number and
// target, sources by id and name.
template <typename Key>
std::string added(const std::map<Key, std::string>& before,
                  const std::map<Key, std::string>& after) {
    std::string text;
    for (const auto& [key, what] : after) {
        auto it = before.find(key);
        if (it == before.end() || it->second != what) {
            text += " " + std::to_string(key) + "=" + what;
        }
    }
    return text.empty() ? " none" : text;
}

TEST_F(Churn, ThreeHundredTabsLeaveNothingBehind) {
    server().page("/churn", text_page("Churn", "<p>" + std::string(2000, 'x') + "</p>"));
    // The view kept ready for the next tab belongs to the start as it does to the end.
    ASSERT_TRUE(wait_until([] { return probe().backend().spare_child_ready(); }, 30s));
    Census start = census();
    ASSERT_NO_FATAL_FAILURE(cycles(1000, kWarmUp));
    // WebKitGTK keeps about 20 KiB of every web view after it has gone (the GTK widgets it makes
    // for itself when one is built); that much per tab is the engine's, not the browser's.
    Samples engine_samples = engine_heap(kCounted);
    double engine_per_view_kib = growth_per_item_kib(engine_samples);
    long engine_kib = std::lround(std::max(0.0, engine_per_view_kib) * kCounted);
    Census warm = settled(start.web_processes);
    Samples churn_samples;
    ASSERT_NO_FATAL_FAILURE(cycles(1000 + kWarmUp, kCounted, &churn_samples));
    double churn_per_tab_kib = growth_per_item_kib(churn_samples);
    Census end = settled(start.web_processes);
    Bounds ceiling;
    // Collectors and caches make private memory swing by a tenth.
    ceiling.host_private_kib = warm.host_private_kib() * 11 / 10 + engine_kib;
    // The engine opens a few files once at a moment of its own (its memory monitor reads /proc
    // and the cgroup's files and keeps them open) and a wakeup descriptor for each worker thread
    // it runs; a descriptor left behind per tab, or per few tabs, would show as dozens.
    ceiling.descriptors = warm.descriptors + kCounted / 10;
    // So with sources: GTK adds its frame clock's paint idle while a frame is due, and the
    // engine sets timers of its own; a source left behind per tab would show as dozens.
    ceiling.sources = warm.sources + kCounted / 10;
    if (!within(end, ceiling)) {
        end = back_to(ceiling);
    }

    std::printf(
        "churn over %d tabs (warm-up %d), start -> warm -> end: PSS %ld -> %ld -> %ld KiB, "
        "private %ld -> %ld -> %ld KiB (%ld -> %ld -> %ld of it in web processes), heap %ld -> "
        "%ld -> %ld KiB (growing %.1f KiB a tab, %.1f KiB a bare view), descriptors %d -> %d -> "
        "%d, web processes %d -> %d -> %d, main-loop sources %d -> %d -> %d\n",
        kCycles, kWarmUp, start.pss_kib, warm.pss_kib, end.pss_kib, start.private_kib,
        warm.private_kib, end.private_kib, start.web_private_kib, warm.web_private_kib,
        end.web_private_kib, start.heap_kib, warm.heap_kib, end.heap_kib, churn_per_tab_kib,
        engine_per_view_kib, start.descriptors, warm.descriptors, end.descriptors,
        start.web_processes, warm.web_processes, end.web_processes, start.sources, warm.sources,
        end.sources);
    RecordProperty("pss_kib_warm", std::to_string(warm.pss_kib));
    RecordProperty("pss_kib_end", std::to_string(end.pss_kib));
    RecordProperty("private_kib_warm", std::to_string(warm.private_kib));
    RecordProperty("private_kib_end", std::to_string(end.private_kib));

    EXPECT_EQ(end.page_views, 0);
    EXPECT_EQ(end.web_processes, start.web_processes);
    EXPECT_LE(end.descriptors, ceiling.descriptors)
        << "opened since the warm-up and still open:" << added(warm.open_files, end.open_files);
    EXPECT_LE(end.sources, ceiling.sources)
        << "attached since the warm-up:" << added(warm.source_names, end.source_names);
    // A heap that grows with every tab by more than the engine keeps of a bare view holds
    // something of each tab.
    EXPECT_LE(churn_per_tab_kib, engine_per_view_kib + kHeapPerTabKib)
        << "the heap KiB after so many tabs:" << samples_text(churn_samples)
        << "; after so many bare views:" << samples_text(engine_samples);
    EXPECT_LE(end.host_private_kib(), ceiling.host_private_kib)
        << "memory grew by " << (end.host_private_kib() - warm.host_private_kib())
        << " KiB; warm:" << warm.by_process << "; end:" << end.by_process;
}

}  // namespace
}  // namespace e2e
