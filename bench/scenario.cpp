/*
 * Drives a Subject through a chain of timed steps on the GLib main loop and writes the figures as
 * one JSON object. run() builds the Run and returns; from then on callbacks carry the work: a tab
 * is opened, awaited on the screen, taken through the steps for its count, and then the next one
 * is opened. A second thread polls the screen for a tab's colour and posts the time back, so the
 * result is changed on the main loop only. The step name, watchdog and result are globals so that
 * fail() can report from deep inside a callback. The subject, options and exit status must outlive
 * the run.
 */
#include "scenario.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "proc_tree.h"

namespace bench {
namespace {

// A step that takes longer than this has hung; the figures would mean nothing.
constexpr guint kStepLimitMs = 60000;
// Memory settles within a few samples once a page is drawn; the bound keeps a busy machine from
// stalling the run.
constexpr guint kSettleIntervalMs = 100;
// 30 samples have 29 pauses of 100 ms between them, so one settle ends after about 3 s.
// sample_memory() bounds its wait for the subject with the same number.
constexpr int kSettleSamples = 30;
// A share of the earlier sample: 200000 KiB followed by 201500 counts as settled, since 1500 is
// within 2000.
constexpr double kSettledChange = 0.01;
// The idle window starts this long after the page is shown and its memory settled (or as long as
// the window, if shorter), past the work that follows a load (the chrome's first polls, the
// history write).
constexpr int kIdleLeadInMs = 2000;
// A page view's pixels are looked for in a square at its middle, clear of the page's text.
constexpr int kWatchSquare = 24;
// 518 of the square's 576 pixels, by integer division, so up to 58 may differ without the page
// being missed.
constexpr int kWatchPixels = kWatchSquare * kWatchSquare * 9 / 10;
constexpr std::chrono::microseconds kWatchInterval(500);
// A download is looked for this often in its folder.
constexpr guint kDownloadPollMs = 5;

// Named in the message and the JSON when the run fails, so it has to be set before the work it
// describes.
std::string g_step = "starting";
// The source id of the pending timeout, 0 when there is none. It must be cleared whenever the
// source goes away, as removing an id that no longer exists is an error in GLib.
guint g_watchdog = 0;
// What has been measured so far, written out also when the run fails.
Json g_result = Json::object();
// Empty until run() sets it; a failure before that reaches only the error stream.
std::string g_out;

// Names the step and starts its time limit afresh by replacing the watchdog, so the limit holds
// for one step and not for the run. Calling it again within a longer piece of work gives the rest
// a full limit.
void begin_step(std::string name) {
    g_step = std::move(name);
    if (g_watchdog) {
        g_source_remove(g_watchdog);
    }
    g_watchdog = g_timeout_add(
        kStepLimitMs,
        +[](gpointer) -> gboolean {
            g_watchdog = 0;
            fail("timed out");
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

// Leaves no watchdog behind, so that a subject slow to quit is not reported as a step that hung.
void end_steps() {
    if (g_watchdog) {
        g_source_remove(g_watchdog);
        g_watchdog = 0;
    }
}

// Returns false without a path or when the file could not be opened or written; finish() turns
// that into the exit status.
bool write_result() {
    if (g_out.empty()) {
        return false;
    }
    // Every process of the run, so that the driver can wait for the last of them to end before
    // it times the next program.
    g_result["processes"] = process_tree(getpid());
    std::ofstream out(g_out);
    out << g_result.dump() << '\n';
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // returned below.
    out.close();
    return static_cast<bool>(out);
}

double ms_since(std::int64_t start) {
    return static_cast<double>(now_ns() - start) / 1e6;
}

// Accepts a decimal number only if it takes up the whole text: an empty text, "12x", "+5" and a
// number beyond 64 bits are refused. "-5" passes, so callers check the range themselves.
bool read_int(const char* text, std::int64_t& value) {
    std::string_view view(text);
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size();
}

// Reads counts from 1 to 1000. "2,5" gives 2 and 5, and so does "2,5,", because nothing is left
// after the last comma; ",5" fails on its empty first item. An empty text gives an empty list, and
// a failure leaves the items read so far in values.
bool read_list(const char* text, std::vector<int>& values) {
    values.clear();
    std::string_view rest(text);
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string item(rest.substr(0, comma));
        std::int64_t value = 0;
        if (!read_int(item.c_str(), value) || value < 1 || value > 1000) {
            return false;
        }
        values.push_back(static_cast<int>(value));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    return true;
}

// Gives a std::function a heap address that fits GLib's gpointer. The source owns it:
// free_callback runs as the source's destroy notify, after run_once has returned, so fn stays
// alive throughout its own call.
struct Callback {
    std::function<void()> fn;
};

gboolean run_once(gpointer data) {
    static_cast<Callback*>(data)->fn();
    return G_SOURCE_REMOVE;
}

void free_callback(gpointer data) {
    delete static_cast<Callback*>(data);
}

// Runs fn once after a delay on the main loop.
void after(guint ms, std::function<void()> fn) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_once, new Callback{std::move(fn)},
                       free_callback);
}

// Runs fn on the main loop, from any thread.
void on_main_loop(std::function<void()> fn) {
    // The watcher's thread relies on the main loop running: it then owns the default context, so
    // the call is queued there instead of running in the calling thread. The high priority puts it
    // ahead of ordinary events.
    g_main_context_invoke_full(nullptr, G_PRIORITY_HIGH, run_once, new Callback{std::move(fn)},
                               free_callback);
}

// Proportional memory of the whole process tree in KiB. It either yields a figure or ends the run,
// so callers need no error path.
std::int64_t pss_now() {
    auto kib = tree_pss_kib(getpid());
    if (!kib) {
        fail("cannot read this process's memory");
    }
    return *kib;
}

// Samples the memory of the process tree until two samples in a row agree.
void settle_pss(std::function<void(std::int64_t)> done, std::int64_t last = -1,
                int left = kSettleSamples) {
    // last is -1 on the first call, which can never count as settled, so a normal settle takes at
    // least two samples.
    std::int64_t now = pss_now();
    bool settled = last > 0 && std::abs(static_cast<double>(now - last)) <= kSettledChange * last;
    // When the samples run out, the latest one is reported as it is; a tree whose memory keeps
    // moving does not fail the run.
    if (settled || left <= 1) {
        done(now);
        return;
    }
    after(kSettleIntervalMs, [done = std::move(done), now, left]() mutable {
        settle_pss(std::move(done), now, left - 1);
    });
}

// Where a widget is on the screen.
Area screen_area(GtkWidget* widget) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
    int origin_x = 0;
    int origin_y = 0;
    // A toplevel that is not yet realized has no GdkWindow, and the origin then stays at 0, 0.
    if (GdkWindow* window = gtk_widget_get_window(toplevel)) {
        gdk_window_get_origin(window, &origin_x, &origin_y);
    }
    return Area{origin_x + x, origin_y + y, gtk_widget_get_allocated_width(widget),
                gtk_widget_get_allocated_height(widget)};
}

// An area at 100, 50 of 800 by 600 gives the square at 488, 338. An area smaller than 24 pixels
// gives a square that reaches beyond it.
Area middle_square(Area area) {
    return Area{area.x + (area.width - kWatchSquare) / 2, area.y + (area.height - kWatchSquare) / 2,
                kWatchSquare, kWatchSquare};
}

// One watch of the screen at a time, polled from a thread of its own so that the main loop,
// whose work is being timed, runs as it would without it.
class Watcher {
public:
    explicit Watcher(std::unique_ptr<ScreenWatch> screen) : m_screen(std::move(screen)) {}
    // The thread uses m_screen through this, so it has to end before the members go; destroying a
    // joinable std::thread would also terminate the program.
    ~Watcher() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // Calls done on the main loop with when the colour filled the area, or nullopt after the
    // step limit.
    void watch(Area area, Rgb colour, std::function<void(std::optional<std::int64_t>)> done) {
        // Assigning to a thread that is still joinable terminates the program. The previous watch
        // has already posted its result when its callback starts the next one, so this wait is
        // short.
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // Widened to 64 bits before multiplying: 60000 ms is 60000000000 ns, more than a guint
        // holds.
        std::int64_t deadline = now_ns() + static_cast<std::int64_t>(kStepLimitMs) * 1000000;
        m_thread = std::thread([this, area, colour, deadline, done = std::move(done)]() mutable {
            auto seen = m_screen->wait_for({middle_square(area)}, colour, kWatchPixels, deadline,
                                           kWatchInterval);
            // Only the delivery goes through the main loop; the moment was taken in this thread,
            // so a busy loop does not lengthen the figure.
            on_main_loop([done = std::move(done), seen]() { done(seen); });
        });
    }

private:
    std::unique_ptr<ScreenWatch> m_screen;
    std::thread m_thread;
};

using Step = std::function<void(Done)>;

// Sequences the measurements. Nothing here blocks: a method starts some work and passes on a
// callback that continues the chain, so its callbacks hold this and the object must stay in place
// until the subject has quit.
class Run {
public:
    Run(Subject& subject, const Options& options, int& exit_status,
        std::unique_ptr<ScreenWatch> screen)
        : m_subject(subject),
          m_options(options),
          m_exit_status(exit_status),
          m_watcher(std::move(screen)) {}

    void begin() {
        begin_step("waiting for the first document");
        m_subject.wait_ready([this]() {
            // Counted from the time given with --since, so it takes in the start of the process as
            // well; without that option it counts from when the options were read.
            g_result["start_ms"] = ms_since(m_options.since_ns);
            if (m_options.tabs == 0) {
                finish();
            } else {
                open(1);
            }
        });
    }

private:
    // Ends the run if the subject has no view for the tab, so callers can use the result without a
    // check.
    GtkWidget* view_of(int n) {
        GtkWidget* view = m_subject.tab_view(n);
        if (!view) {
            fail("tab " + std::to_string(n) + " has no view");
        }
        return view;
    }

    // Calls done with when tab n's page filled its view on the screen. The view is mapped
    // before its page draws, so the watch is already looking when the page's pixels come.
    void when_on_screen(int n, std::function<void(std::int64_t)> done) {
        GtkWidget* view = view_of(n);
        // The screen area is read inside the callback, once the view is mapped and a frame has
        // been painted, since its place and size are not settled before that.
        when_shown(view, [this, n, view, done = std::move(done)]() mutable {
            m_watcher.watch(screen_area(view), tab_colour(n),
                            [n, done = std::move(done)](std::optional<std::int64_t> seen) {
                                if (!seen) {
                                    fail("tab " + std::to_string(n) + "'s page never showed");
                                }
                                done(*seen);
                            });
        });
    }

    // Opens tab n, waits for its page on the screen, runs the steps for that count and then calls
    // itself for n + 1. No tab is opened while a step is running, so the steps at n see exactly n
    // tabs.
    void open(int n) {
        begin_step("opening tab " + std::to_string(n));
        std::int64_t start = now_ns();
        m_subject.open_tab(n, tab_address(m_options, n), [this, n, start]() {
            // The scenario takes a newly opened tab to be the shown one; when_on_screen() below
            // fails the run if its colour does not appear.
            m_current = n;
            // The first tab comes with the program; only the ones opened later are timed.
            if (n > 1) {
                // The key starts out as null, which push_back turns into an array; its first entry
                // therefore belongs to tab 2.
                g_result["new_tab_ms"].push_back(ms_since(start));
            }
            // A step of its own, so that loading and drawing each have the full time limit.
            begin_step("showing tab " + std::to_string(n));
            when_on_screen(n, [this, n](std::int64_t seen) {
                if (n == 1) {
                    g_result["first_page_ms"] =
                        static_cast<double>(seen - m_options.since_ns) / 1e6;
                    GtkWidget* view = view_of(1);
                    g_result["view_size"] = {gtk_widget_get_allocated_width(view),
                                             gtk_widget_get_allocated_height(view)};
                }
                run_steps(steps_at(n), [this, n]() {
                    if (n < m_options.tabs) {
                        open(n + 1);
                    } else {
                        finish();
                    }
                });
            });
        });
    }

    // What is measured with n tabs open, in order.
    std::deque<Step> steps_at(int n) {
        // Memory comes first, before the other steps at this count can add to it. With the default
        // options, tab 1 has memory alone, tabs 2 and 5 have memory and switches, and tab 10 has
        // memory and round trips.
        std::deque<Step> steps;
        if (n <= m_options.memory_tabs) {
            steps.push_back([this, n](Done done) { sample_memory(n, std::move(done)); });
        }
        if (n == 1 && m_options.idle_ms > 0) {
            steps.push_back([this](Done done) { idle_cpu(std::move(done)); });
        }
        // The list may hold a 1, but a switch needs a second tab to go to. A count listed twice
        // still gives one step.
        if (n >= 2 && std::ranges::count(m_options.switch_at, n) > 0) {
            steps.push_back([this, n](Done done) { switch_tabs(n, 0, std::move(done)); });
        }
        // With fewer tabs than asked for, round trips are timed at the last one: 4 tabs and
        // --round-trip-at 10 means at tab 4. Zero matches no tab and leaves them out.
        if (n == std::min(m_options.round_trip_at, m_options.tabs)) {
            steps.push_back([this](Done done) { round_trips(std::move(done)); });
        }
        // Not lowered to the number of tabs, unlike the round trips: a count above it means the
        // step does not run.
        if (n == m_options.quick_tabs_at) {
            steps.push_back([this](Done done) { quick_tabs(std::move(done)); });
        }
        if (n == m_options.tabs && !m_options.download.empty()) {
            steps.push_back([this](Done done) { download(std::move(done)); });
        }
        return steps;
    }

    // Runs the first step and hands it a callback that holds the remaining ones. A step must call
    // its Done exactly once: without it the run stalls until the watchdog ends it, and a second
    // call would carry on with emptied state.
    void run_steps(std::deque<Step> steps, Done done) {
        if (steps.empty()) {
            done();
            return;
        }
        // Moved into a local, because the deque goes into the continuation and the step has to
        // stay alive during its own call.
        Step step = std::move(steps.front());
        steps.pop_front();
        step([this, steps = std::move(steps), done = std::move(done)]() mutable {
            run_steps(std::move(steps), std::move(done));
        });
    }

    // Waits for the subject to finish what it prepares ahead, for 30 pauses of 100 ms at most, and
    // then measures in any case. Samples are added from one tab upwards without gaps, so entry i
    // of pss_kib stands for i + 1 tabs.
    void sample_memory(int n, Done done, int waits = 0) {
        begin_step("measuring memory with " + std::to_string(n) + " tabs");
        if (m_subject.settling() && waits < kSettleSamples) {
            after(kSettleIntervalMs, [this, n, done = std::move(done), waits]() mutable {
                sample_memory(n, std::move(done), waits + 1);
            });
            return;
        }
        settle_pss([done = std::move(done)](std::int64_t kib) {
            g_result["pss_kib"].push_back(kib);
            done();
        });
    }

    void idle_cpu(Done done) {
        begin_step("measuring the idle processor time");
        // A window of 500 ms gets a lead-in of 500 ms, one of 10000 ms gets 2000 ms.
        guint lead_in = static_cast<guint>(std::min(kIdleLeadInMs, m_options.idle_ms));
        after(lead_in, [this, done = std::move(done)]() mutable {
            begin_step("measuring the idle processor time");
            auto before = sample_tree_cpu(getpid());
            after(static_cast<guint>(m_options.idle_ms), [this, before, done = std::move(done)]() {
                auto later = sample_tree_cpu(getpid());
                if (!before || !later) {
                    fail("cannot read this process's processor time");
                }
                // From nanoseconds to milliseconds. 30 ms spent in a window of 5000 ms is reported
                // as 60. The division is sound because steps_at() adds this step only for a window
                // above zero.
                double ms = static_cast<double>(cpu_between(*before, *later)) / 1e6;
                // Per 10 s, whatever the window.
                g_result["idle_cpu_ms"] = ms * 10000.0 / m_options.idle_ms;
                done();
            });
        });
    }

    // Chains the switches one after another, done_count being how many are finished. It needs at
    // least two open tabs.
    void switch_tabs(int open_tabs, int done_count, Done done) {
        if (done_count >= m_options.switches) {
            done();
            return;
        }
        // Walks the tabs from the first, never selecting the one already shown.
        int target = done_count % open_tabs + 1;
        // The shown tab's colour is already on the screen, so a switch to it would time nothing.
        // Starting with tab 5 of 5 shown, the walk goes 1, 2, 3, 4, 5, 1.
        if (target == m_current) {
            target = target % open_tabs + 1;
        }
        switch_to(target, [this, open_tabs, done_count, done = std::move(done)](double ms) mutable {
            // Filed under the tab count as a text key, such as "5", with one figure per switch in
            // the order they were made.
            g_result["switch_ms"][std::to_string(open_tabs)].push_back(ms);
            switch_tabs(open_tabs, done_count + 1, std::move(done));
        });
    }

    // Times one switch, from the request to the target page's pixels on the screen.
    void switch_to(int target, std::function<void(double)> done) {
        begin_step("switching to tab " + std::to_string(target));
        // Every page view lies over the same rectangle; the shown one's is where to look.
        Area area = screen_area(view_of(m_current));
        // Called for its check alone: a target without a view ends the run with that reason before
        // the watch starts.
        view_of(target);
        std::int64_t start = now_ns();
        m_watcher.watch(
            area, tab_colour(target),
            [this, target, start, done = std::move(done)](std::optional<std::int64_t> seen) {
                if (!seen) {
                    fail("tab " + std::to_string(target) + "'s page never showed");
                }
                // Changed only once the pixels were seen, so m_current keeps naming the tab that
                // is really on the screen.
                m_current = target;
                done(static_cast<double>(*seen - start) / 1e6);
            });
        // Asked for after the watch has been started, so that pixels which arrive while this call
        // is still working are not noticed late.
        m_subject.switch_to(target);
    }

    void round_trips(Done done) {
        begin_step("timing round trips");
        m_subject.round_trips(m_options.batches, m_options.calls_per_batch,
                              [done = std::move(done)](std::vector<double> per_call_us) {
                                  // The figures stay separate, one per batch, so their spread is
                                  // kept.
                                  g_result["round_trip_us"] = per_call_us;
                                  done();
                              });
    }

    // Takes settled memory before and after opening and reports the difference, which can be
    // negative. Both outcomes, figures or none, pass through close_quick_tabs() before the next
    // step.
    void quick_tabs(Done done) {
        begin_step("measuring memory before Quick Tabs");
        settle_pss([this, done = std::move(done)](std::int64_t before) mutable {
            begin_step("opening Quick Tabs");
            std::int64_t start = now_ns();
            m_subject.open_quick_tabs(
                [this, before, start, done = std::move(done)](Outcome outcome) mutable {
                    // A missing feature or a failed opening is a result here and does not end the
                    // run. If both texts are set, unavailable is the one recorded.
                    if (!outcome.unavailable.empty() || !outcome.failed.empty()) {
                        g_result["quick_tabs"] = outcome.unavailable.empty()
                                                     ? Json{{"failed", outcome.failed}}
                                                     : Json{{"unavailable", outcome.unavailable}};
                        close_quick_tabs(std::move(done));
                        return;
                    }
                    // Read before memory is settled again, as that can take seconds.
                    double ms = ms_since(start);
                    begin_step("measuring memory with Quick Tabs open");
                    settle_pss([this, before, ms, figures = std::move(outcome.figures),
                                done = std::move(done)](std::int64_t with) mutable {
                        // The subject's figures must be an object or null, which becomes an object
                        // here; an ms or added_kib of its own is overwritten.
                        figures["ms"] = ms;
                        figures["added_kib"] = with - before;
                        g_result["quick_tabs"] = std::move(figures);
                        close_quick_tabs(std::move(done));
                    });
                });
        });
    }

    // Done only when the current tab's page is back on the screen, so the next step does not start
    // with something still covering it.
    void close_quick_tabs(Done done) {
        begin_step("closing Quick Tabs");
        m_subject.close_quick_tabs([this, done = std::move(done)]() mutable {
            when_on_screen(m_current, [done = std::move(done)](std::int64_t) { done(); });
        });
    }

    // A subject that cannot download gives its reason, which is recorded in place of figures, and
    // the run goes on.
    void download(Done done) {
        std::string why = m_subject.cannot_download();
        if (!why.empty()) {
            g_result["download"] = {{"unavailable", why}};
            done();
            return;
        }
        begin_step("downloading a file");
        auto cpu = sample_tree_cpu(getpid());
        if (!cpu) {
            fail("cannot read this process's processor time");
        }
        std::int64_t start = now_ns();
        m_subject.start_download(m_options.download);
        poll_download(start, *cpu, std::move(done));
    }

    // Looks for the file until it has exactly the expected size; a missing or shorter file means
    // not yet. The file must not be there beforehand, or the first look would already find it. No
    // step is begun between polls, so one time limit covers the whole download.
    void poll_download(std::int64_t start, CpuSample cpu, Done done) {
        struct stat info {};
        if (stat(m_options.download_file.c_str(), &info) == 0 &&
            info.st_size == m_options.download_bytes) {
            // The clock is read before the processor time, so that walking the process tree does
            // not count towards the download.
            double ms = ms_since(start);
            auto later = sample_tree_cpu(getpid());
            if (!later) {
                fail("cannot read this process's processor time");
            }
            Json spent = Json::object();
            for (const auto& [kind, ns] : cpu_by_kind(cpu, *later)) {
                spent[kind] = static_cast<double>(ns) / 1e6;
            }
            g_result["download"] = {
                {"ms", ms}, {"bytes", m_options.download_bytes}, {"cpu_ms", spent}};
            done();
            return;
        }
        after(kDownloadPollMs,
              [this, start, cpu = std::move(cpu), done = std::move(done)]() mutable {
                  poll_download(start, std::move(cpu), std::move(done));
              });
    }

    // The processor time between two samples by kind of process: this one (the host), the
    // engine's web processes (the chrome's document and the tabs'), its network process.
    static std::map<std::string, std::int64_t> cpu_by_kind(const CpuSample& before,
                                                           const CpuSample& after) {
        // Preset, so that the three kinds appear in the result even when one used no time.
        std::map<std::string, std::int64_t> spent{{"host", 0}, {"web", 0}, {"network", 0}};
        for (pid_t pid : process_tree(getpid())) {
            std::string name;
            // Linux cuts comm to 15 characters, so WebKitNetworkProcess reads as WebKitNetworkPr;
            // the tests below look for shorter pieces that survive the cut. A process that has
            // just ended leaves the name empty.
            std::ifstream(std::string("/proc/") + std::to_string(pid) + "/comm") >> name;
            std::string kind = pid == getpid()                                   ? "host"
                               : name.find("WebKitNetwork") != std::string::npos ? "network"
                               : name.find("WebKitWeb") != std::string::npos     ? "web"
                                                                                 : "";
            // Processes of another kind are left out, so the three figures need not add up to the
            // time of the whole tree.
            if (kind.empty()) {
                continue;
            }
            // The samples hold threads of the whole tree by thread id. The ids listed under this
            // process's task folder pick out its share of both; a thread that has ended by now is
            // in neither share.
            CpuSample one_before;
            CpuSample one_after;
            std::error_code ignored;
            std::string tasks = std::string("/proc/") + std::to_string(pid) + "/task";
            // With the error code, a process that has gone gives an empty listing instead of an
            // exception.
            for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
                pid_t tid = std::atoi(task.path().filename().c_str());
                if (auto it = before.thread_ns.find(tid); it != before.thread_ns.end()) {
                    one_before.thread_ns.insert(*it);
                }
                if (auto it = after.thread_ns.find(tid); it != after.thread_ns.end()) {
                    one_after.thread_ns.insert(*it);
                }
            }
            spent[kind] += cpu_between(one_before, one_after);
        }
        return spent;
    }

    void finish() {
        end_steps();
        // The one place that sets success; run() starts with 1, so a run that stops earlier counts
        // as failed.
        m_exit_status = write_result() ? 0 : 1;
        if (m_exit_status != 0) {
            std::cerr << "bench: cannot write " << m_options.out << std::endl;
        }
        m_subject.quit();
    }

    Subject& m_subject;
    const Options& m_options;
    int& m_exit_status;
    Watcher m_watcher;
    // The tab taken to be on the screen, 0 before the first is opened. switch_to() takes the area
    // to watch from its view.
    int m_current = 0;
};

// Keeps the Run alive after run() has returned, since the callbacks still to come hold its
// address.
std::unique_ptr<Run> g_run;

// Carries a when_shown() request through the GTK signals, which take a bare pointer. Ownership
// passes to the connected handler and back; map_handler stays 0 when the widget was already
// mapped.
struct ShownWait {
    GtkWidget* widget;
    Done done;
    gulong map_handler = 0;
};

void wait_for_paint(std::unique_ptr<ShownWait> wait) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(wait->widget);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(toplevel);
    if (!clock) {
        fail("the window has no frame clock");
    }
    // From here the signal handler owns the wait and frees it.
    auto* raw = wait.release();
    g_signal_connect_data(clock, "after-paint",
                          G_CALLBACK(+[](GdkFrameClock* clock, ShownWait* wait) {
                              // The clock emits this signal for every frame, so the handler has to
                              // go before done runs, or the next frame would call it again.
                              g_signal_handlers_disconnect_by_data(clock, wait);
                              Done done = std::move(wait->done);
                              // Freed from an idle: the handler's closure is still running.
                              g_idle_add(
                                  +[](gpointer data) -> gboolean {
                                      delete static_cast<ShownWait*>(data);
                                      return G_SOURCE_REMOVE;
                                  },
                                  wait);
                              done();
                          }),
                          raw, nullptr, GConnectFlags(0));
    // A window with nothing to redraw may not paint by itself; asking for the phase makes sure
    // that the signal comes.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

}  // namespace

// The body of an async function, hence the bare await and return. It looks at the mark first,
// since an observer reports only later changes, and it observes the document with its subtree, so
// the root element need not exist yet. A frame callback runs before its frame is drawn; the second
// one runs only after the first frame had its turn.
const char* const kWaitReadyScript = R"(
const isReady = () => document.documentElement?.dataset.ready === "true";
if (!isReady()) {
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (isReady()) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(document, { attributes: true, subtree: true, attributeFilter: ["data-ready"] });
  });
}
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
return true;
)";

Rgb tab_colour(int n) {
    // Hues a golden angle apart, so that any two tabs, and neighbours most of all, differ.
    double hue = std::fmod(n * 137.508, 360.0) / 60.0;
    // Value 0.75 and saturation 0.65 in HSV terms. Both are the same for every tab, so the
    // strongest channel is 191 and the weakest 67; only the hue tells tabs apart.
    double chroma = 0.75 * 0.65;
    double second = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    double base = 0.75 - chroma;
    double channels[3] = {0, 0, 0};
    int sector = static_cast<int>(hue) % 6;
    // For each sixth of the circle, the channel that gets the full chroma and the one that gets
    // the second part; the third keeps the base alone.
    static const int kOrder[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    channels[kOrder[sector][0]] = chroma;
    channels[kOrder[sector][1]] = second;
    auto byte = [base](double value) {
        return static_cast<std::uint8_t>(std::lround((value + base) * 255));
    };
    return Rgb{byte(channels[0]), byte(channels[1]), byte(channels[2])};
}

// The page must come without a query of its own, as one is appended here. The colour is the one
// the watcher looks for, so both sides have to take it from tab_colour().
std::string tab_address(const Options& options, int n) {
    return options.page + "?tab=" + std::to_string(n) + "&color=" + format_rgb(tab_colour(n));
}

// Xlib requires this call before any other when several threads use it.
void prepare_threads() {
    XInitThreads();
}

// Numbers are gathered as 64-bit values, checked, and only then narrowed into options. Texts and
// the switch list are written directly, so options may be partly changed when this returns false.
bool read_options(int argc, char** argv, Options& options, std::string& error) {
    // Seeded from options, so that a number not given on the command line keeps the value it came
    // with.
    std::map<std::string, std::int64_t> numbers = {
        {"--since", options.since_ns},
        {"--tabs", options.tabs},
        {"--memory-tabs", options.memory_tabs},
        {"--switches", options.switches},
        {"--round-trip-at", options.round_trip_at},
        {"--batches", options.batches},
        {"--calls", options.calls_per_batch},
        {"--idle-ms", options.idle_ms},
        {"--quick-tabs-at", options.quick_tabs_at},
        {"--download-bytes", options.download_bytes},
        {"--view-width", options.view_width},
        {"--view-height", options.view_height},
    };
    std::map<std::string, std::string*> texts = {
        {"--page", &options.page},
        {"--out", &options.out},
        {"--download", &options.download},
        {"--download-file", &options.download_file},
    };
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // Arguments come in pairs. Whatever follows a name is its value, even if it starts with
        // dashes, and a repeated option takes the last value.
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        if (auto text = texts.find(name); text != texts.end()) {
            *text->second = value;
        } else if (name == "--switch-at") {
            if (!read_list(value, options.switch_at)) {
                error = "not a list of tab counts: --switch-at " + std::string(value);
                return false;
            }
        } else if (auto it = numbers.find(name); it != numbers.end()) {
            if (!read_int(value, it->second) || it->second < 0) {
                error = "not a count: " + name + " " + value;
                return false;
            }
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    if (options.page.empty() || options.out.empty()) {
        error = "--page and --out are required";
        return false;
    }
    // The names must match the keys above exactly; an unknown one would be added to the map and
    // read as 0.
    auto number = [&numbers](const char* name) { return numbers[name]; };
    // Checked on the 64-bit values, so the casts below cannot overflow for these options.
    if (number("--tabs") > 60 || number("--batches") < 1 || number("--calls") < 1 ||
        number("--idle-ms") > 600000 || number("--view-width") > 32768 ||
        number("--view-height") > 32768) {
        error =
            "--tabs must be 0 to 60, --batches and --calls at least 1, --idle-ms at most 600000, "
            "a view at most 32768";
        return false;
    }
    if (options.download.empty() != options.download_file.empty()) {
        error = "--download and --download-file go together";
        return false;
    }
    // Zero stands for not given, and the time then counts from here.
    options.since_ns = number("--since") ? number("--since") : now_ns();
    options.tabs = static_cast<int>(number("--tabs"));
    // This and the other counts with an upper bound here are lowered to it without an error:
    // --switches 50000 runs 10000.
    options.memory_tabs = static_cast<int>(std::min<std::int64_t>(number("--memory-tabs"), 60));
    options.switches = static_cast<int>(std::min<std::int64_t>(number("--switches"), 10000));
    options.round_trip_at = static_cast<int>(std::min<std::int64_t>(number("--round-trip-at"), 60));
    options.batches = static_cast<int>(std::min<std::int64_t>(number("--batches"), 10000));
    options.calls_per_batch = static_cast<int>(std::min<std::int64_t>(number("--calls"), 100000));
    options.idle_ms = static_cast<int>(number("--idle-ms"));
    options.quick_tabs_at = static_cast<int>(std::min<std::int64_t>(number("--quick-tabs-at"), 60));
    options.download_bytes = number("--download-bytes");
    options.view_width = static_cast<int>(number("--view-width"));
    options.view_height = static_cast<int>(number("--view-height"));
    return true;
}

// Only starts the chain and returns; the work happens in later turns of the main loop. The status
// is 1 from the outset and the output path is set before anything can fail, so an early failure is
// still written out.
void run(Subject& subject, const Options& options, int& exit_status) {
    exit_status = 1;
    g_out = options.out;
    std::string error;
    auto screen = ScreenWatch::open(error);
    if (!screen) {
        fail(error);
    }
    g_run = std::make_unique<Run>(subject, options, exit_status, std::move(screen));
    g_run->begin();
}

// Must be called before the load it waits for has finished, since it listens for the next such
// event. The view has to live until then.
void when_loaded_and_ready(WebKitWebView* view, const std::string& what, Done done) {
    struct Wait {
        std::string what;
        Done done;
        gulong handler = 0;
    };
    auto* wait = new Wait{what, std::move(done)};
    wait->handler =
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, Wait* wait) {
                             if (event != WEBKIT_LOAD_FINISHED) {
                                 return;
                             }
                             // Removed at once: a later load in the same view would otherwise
                             // reach the handler with a freed wait.
                             g_signal_handler_disconnect(view, wait->handler);
                             run_script(view, kWaitReadyScript, [wait](Json, std::string error) {
                                 if (!error.empty()) {
                                     fail(wait->what + " did not start: " + error);
                                 }
                                 // Moved out so that the wait can be freed first; done may start
                                 // further work of any length.
                                 Done done = std::move(wait->done);
                                 delete wait;
                                 done();
                             });
                         }),
                         wait);
}

void when_shown(GtkWidget* widget, Done done) {
    auto wait = std::make_unique<ShownWait>(ShownWait{widget, std::move(done)});
    // No map signal will come for a widget that is already mapped, so only the next frame is
    // awaited.
    if (gtk_widget_get_mapped(widget)) {
        wait_for_paint(std::move(wait));
        return;
    }
    auto* raw = wait.release();
    raw->map_handler =
        g_signal_connect(widget, "map", G_CALLBACK(+[](GtkWidget* widget, ShownWait* wait) {
                             // A widget can be mapped again later, for instance when it is hidden
                             // and shown, and by then the wait no longer exists.
                             g_signal_handler_disconnect(widget, wait->map_handler);
                             wait_for_paint(std::unique_ptr<ShownWait>(wait));
                         }),
                         raw);
}

void run_script(WebKitWebView* view, const std::string& body,
                std::function<void(Json result, std::string error)> done) {
    using ScriptDone = std::function<void(Json, std::string)>;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the function allocated below, so it is freed on every way out of this
            // callback.
            std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            // No value means that the script threw or its promise was rejected; the text handed on
            // is never a null pointer, even without a GError.
            if (!value) {
                std::string text = error ? error->message : "the script failed";
                g_clear_error(&error);
                (*done)(Json(), text);
                return;
            }
            char* text = jsc_value_to_json(value, 0);
            // Parsing without exceptions, since none may pass through the C code that called this.
            // A result with no JSON form, such as undefined, and text that does not parse both
            // arrive as null with an empty error.
            Json json = text ? Json::parse(text, nullptr, false) : Json();
            g_free(text);
            g_object_unref(value);
            (*done)(json.is_discarded() ? Json() : json, "");
        },
        new ScriptDone(std::move(done)));
}

// Adds the reason beside the figures gathered so far and exits with 1. It never returns, which is
// why callers go on to use a value they have just checked.
void fail(const std::string& what) {
    std::cerr << "bench: " << g_step << ": " << what << std::endl;
    g_result["failed"] = {{"step", g_step}, {"why", what}};
    write_result();
    // Straight out: the main loop and the engine are in the middle of something.
    std::_Exit(1);
}

}  // namespace bench
