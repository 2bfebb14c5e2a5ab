#include "scenario.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace bench {
namespace {

// A step that takes longer than this has hung; the figures would mean nothing.
constexpr guint kStepLimitMs = 60000;
// Memory settles within a few samples once a page is drawn; the bound keeps a busy machine from
// stalling the run.
constexpr guint kSettleIntervalMs = 100;
constexpr int kSettleSamples = 30;
constexpr double kSettledChange = 0.01;

std::string g_step = "starting";
guint g_watchdog = 0;

void begin_step(std::string name) {
    g_step = std::move(name);
    if (g_watchdog) {
        g_source_remove(g_watchdog);
    }
    g_watchdog = g_timeout_add(
        kStepLimitMs,
        +[](gpointer) -> gboolean {
            g_watchdog = 0;
            fail("timed out while " + g_step);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void end_steps() {
    if (g_watchdog) {
        g_source_remove(g_watchdog);
        g_watchdog = 0;
    }
}

double ms_since(std::int64_t start) {
    return static_cast<double>(now_ns() - start) / 1e6;
}

bool read_int(const char* text, std::int64_t& value) {
    std::string_view view(text);
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size();
}

struct Callback {
    std::function<void()> fn;
};

// Runs fn once after a delay on the main loop.
void after(guint ms, std::function<void()> fn) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        +[](gpointer data) -> gboolean {
            static_cast<Callback*>(data)->fn();
            return G_SOURCE_REMOVE;
        },
        new Callback{std::move(fn)}, +[](gpointer data) { delete static_cast<Callback*>(data); });
}

// Samples the memory of the process tree until two samples in a row agree.
void settle_pss(std::function<void(std::int64_t)> done, std::int64_t last = -1,
                int left = kSettleSamples) {
    std::int64_t now = tree_pss_kib(getpid());
    bool settled = last > 0 && std::abs(static_cast<double>(now - last)) <= kSettledChange * last;
    if (settled || left <= 1) {
        done(now);
        return;
    }
    after(kSettleIntervalMs, [done = std::move(done), now, left]() mutable {
        settle_pss(std::move(done), now, left - 1);
    });
}

class Run {
public:
    Run(Subject& subject, const Options& options, int& exit_status)
        : m_subject(subject), m_options(options), m_exit_status(exit_status) {}

    void begin() {
        begin_step("waiting for the first document");
        m_subject.wait_ready([this]() {
            m_result["start_ms"] = ms_since(m_options.since_ns);
            open(1);
        });
    }

private:
    std::string address(int n) const { return m_options.page + "?tab=" + std::to_string(n); }

    void open(int n) {
        begin_step("opening tab " + std::to_string(n));
        std::int64_t start = now_ns();
        m_subject.open_tab(n, address(n), [this, n, start]() {
            m_current = n;
            // The first tab comes with the program; only the ones opened later are timed.
            if (n > 1) {
                m_result["new_tab_ms"].push_back(ms_since(start));
            }
            GtkWidget* view = m_subject.tab_view(n);
            if (!view) {
                fail("tab " + std::to_string(n) + " has no view");
            }
            begin_step("showing tab " + std::to_string(n));
            when_shown(view, [this, n, view]() {
                if (n == 1) {
                    m_result["view_size"] = {gtk_widget_get_allocated_width(view),
                                             gtk_widget_get_allocated_height(view)};
                }
                begin_step("measuring memory with " + std::to_string(n) + " tabs");
                settle_pss([this, n](std::int64_t kib) {
                    m_result["pss_kib"].push_back(kib);
                    if (n < m_options.tabs) {
                        open(n + 1);
                    } else {
                        switch_tabs(0);
                    }
                });
            });
        });
    }

    void switch_tabs(int done_count) {
        if (done_count >= m_options.switches || m_options.tabs < 2) {
            round_trips();
            return;
        }
        // Walks the tabs from the first, never selecting the one already shown.
        int target = done_count % m_options.tabs + 1;
        if (target == m_current) {
            target = target % m_options.tabs + 1;
        }
        begin_step("switching to tab " + std::to_string(target));
        std::int64_t start = now_ns();
        m_subject.switch_to(target, [this, done_count, target, start]() {
            m_result["switch_ms"].push_back(ms_since(start));
            m_current = target;
            switch_tabs(done_count + 1);
        });
    }

    void round_trips() {
        begin_step("timing round trips");
        m_subject.round_trips(m_options.batches, m_options.calls_per_batch,
                              [this](std::vector<double> per_call_us) {
                                  m_result["round_trip_us"] = per_call_us;
                                  finish();
                              });
    }

    void finish() {
        end_steps();
        std::ofstream out(m_options.out);
        out << m_result.dump() << '\n';
        out.close();
        if (!out) {
            std::cerr << "bench: cannot write " << m_options.out << std::endl;
            m_exit_status = 1;
        } else {
            m_exit_status = 0;
        }
        m_subject.quit();
    }

    Subject& m_subject;
    const Options& m_options;
    int& m_exit_status;
    Json m_result = Json::object();
    int m_current = 0;
};

std::unique_ptr<Run> g_run;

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
    auto* raw = wait.release();
    g_signal_connect_data(clock, "after-paint",
                          G_CALLBACK(+[](GdkFrameClock* clock, ShownWait* wait) {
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
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

}  // namespace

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

std::int64_t now_ns() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool read_options(int argc, char** argv, Options& options, std::string& error) {
    std::map<std::string, std::int64_t*> numbers;
    std::int64_t tabs = options.tabs;
    std::int64_t switches = options.switches;
    std::int64_t batches = options.batches;
    std::int64_t calls = options.calls_per_batch;
    std::int64_t view_width = options.view_width;
    std::int64_t view_height = options.view_height;
    numbers["--since"] = &options.since_ns;
    numbers["--tabs"] = &tabs;
    numbers["--switches"] = &switches;
    numbers["--batches"] = &batches;
    numbers["--calls"] = &calls;
    numbers["--view-width"] = &view_width;
    numbers["--view-height"] = &view_height;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        if (name == "--page") {
            options.page = value;
        } else if (name == "--out") {
            options.out = value;
        } else if (auto it = numbers.find(name); it != numbers.end()) {
            if (!read_int(value, *it->second) || *it->second < 0) {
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
    if (tabs < 1 || tabs > 50 || batches < 1 || calls < 1 || view_width > 32768 ||
        view_height > 32768) {
        error = "--tabs must be 1 to 50, --batches and --calls at least 1, a view at most 32768";
        return false;
    }
    if (options.since_ns == 0) {
        options.since_ns = now_ns();
    }
    options.tabs = static_cast<int>(tabs);
    options.switches = static_cast<int>(switches);
    options.batches = static_cast<int>(batches);
    options.calls_per_batch = static_cast<int>(calls);
    options.view_width = static_cast<int>(view_width);
    options.view_height = static_cast<int>(view_height);
    return true;
}

void run(Subject& subject, const Options& options, int& exit_status) {
    exit_status = 1;
    g_run = std::make_unique<Run>(subject, options, exit_status);
    g_run->begin();
}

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
                             g_signal_handler_disconnect(view, wait->handler);
                             run_script(view, kWaitReadyScript, [wait](Json, std::string error) {
                                 if (!error.empty()) {
                                     fail(wait->what + " did not start: " + error);
                                 }
                                 Done done = std::move(wait->done);
                                 delete wait;
                                 done();
                             });
                         }),
                         wait);
}

void when_shown(GtkWidget* widget, Done done) {
    auto wait = std::make_unique<ShownWait>(ShownWait{widget, std::move(done)});
    if (gtk_widget_get_mapped(widget)) {
        wait_for_paint(std::move(wait));
        return;
    }
    auto* raw = wait.release();
    raw->map_handler =
        g_signal_connect(widget, "map", G_CALLBACK(+[](GtkWidget* widget, ShownWait* wait) {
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
            std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                std::string text = error ? error->message : "the script failed";
                g_clear_error(&error);
                (*done)(Json(), text);
                return;
            }
            char* text = jsc_value_to_json(value, 0);
            Json json = text ? Json::parse(text, nullptr, false) : Json();
            g_free(text);
            g_object_unref(value);
            (*done)(json.is_discarded() ? Json() : json, "");
        },
        new ScriptDone(std::move(done)));
}

std::int64_t tree_pss_kib(pid_t root) {
    // Parent of every process, from /proc/<pid>/stat: the field after the command's closing
    // parenthesis and the state.
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            std::int64_t pid = 0;
            if (!read_int(entry->d_name, pid)) {
                continue;
            }
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)),
                             std::istreambuf_iterator<char>());
            auto close = text.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            std::istringstream rest(text.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            if (rest >> state >> parent) {
                children[parent].push_back(static_cast<pid_t>(pid));
            }
        }
        closedir(proc);
    }
    std::int64_t total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        pid_t pid = pending.back();
        pending.pop_back();
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.rfind("Pss:", 0) == 0) {
                total += std::strtoll(line.c_str() + 4, nullptr, 10);
                break;
            }
        }
        for (pid_t child : children[pid]) {
            pending.push_back(child);
        }
    }
    return total;
}

void fail(const std::string& what) {
    std::cerr << "bench: " << what << std::endl;
    // Straight out: the main loop and the engine are in the middle of something.
    std::_Exit(1);
}

}  // namespace bench
