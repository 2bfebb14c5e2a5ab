#pragma once

#include <gtk/gtk.h>
#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "screen_watch.h"

// The one sequence of work both programs go through: start, open tabs one by one (measuring the
// memory of the first ones and the idle processor with one page shown), switch between them at
// a few tab counts, time round trips, open Quick Tabs and download a file where the program has
// them. A subject does the work its own way; the scenario times it and writes what it measured
// as one JSON object, also when a step fails.
namespace bench {

using Done = std::function<void()>;
using Json = nlohmann::json;

struct Options {
    std::int64_t since_ns = 0;  // when the driver started the process, on the monotonic clock
    std::string page;           // the loopback page every tab loads, before its "?tab=N&color=C"
    std::string out;            // where the figures go
    // Tabs opened one by one; with none, the run ends once the first document is ready.
    int tabs = 10;
    // Memory is sampled with 1 to memory_tabs tabs open.
    int memory_tabs = 10;
    // Tab switches are timed with this many tabs open, `switches` times each.
    std::vector<int> switch_at = {2, 5};
    int switches = 20;
    // Round trips are timed with this many tabs open.
    int round_trip_at = 10;
    int batches = 10;
    int calls_per_batch = 50;
    // The processor time of the idle program with one page shown is taken over this long; 0
    // leaves it out.
    int idle_ms = 0;
    // Quick Tabs is opened with this many tabs; 0 leaves it out.
    int quick_tabs_at = 0;
    // A file to download with the last tab open, and where it must land, whole; empty leaves it
    // out.
    std::string download;
    std::string download_file;
    std::int64_t download_bytes = 0;
    // The size of a tab's view, for a baseline that should draw as many pixels as the browser;
    // zero fills the window.
    int view_width = 0;
    int view_height = 0;
};

// Reads the options above from --since, --page, --out, --tabs, --memory-tabs, --switch-at
// (a comma-separated list), --switches, --round-trip-at, --batches, --calls, --idle-ms,
// --quick-tabs-at, --download, --download-file, --download-bytes, --view-width and --view-height;
// fails with the reason.
bool read_options(int argc, char** argv, Options& options, std::string& error);

// What a subject can say of a step it may not have: figures, or why there are none.
struct Outcome {
    Json figures;             // set when the step ran: what the subject can tell of it
    std::string unavailable;  // set when the program has no such feature
    std::string failed;       // set when it has one and the step failed
};

class Subject {
public:
    virtual ~Subject() = default;
    // Calls done once the first document is ready for input and has been drawn.
    virtual void wait_ready(Done done) = 0;
    // Opens tab n (from 1) with the address; done once its page finished loading.
    virtual void open_tab(int n, const std::string& address, Done done) = 0;
    // The native view of tab n, once it exists.
    virtual GtkWidget* tab_view(int n) = 0;
    // Makes tab n the shown one; the scenario watches the screen for the result.
    virtual void switch_to(int n) = 0;
    // Times batches of round trips from the document of the current tab's controller;
    // yields microseconds per call, one figure per batch.
    virtual void round_trips(int batches, int calls,
                             std::function<void(std::vector<double>)> done) = 0;
    // Opens Quick Tabs and yields once every card is painted (the scenario times it); closes it
    // again with close_quick_tabs.
    virtual void open_quick_tabs(std::function<void(Outcome)> done) = 0;
    virtual void close_quick_tabs(Done done) = 0;
    // Whether the program saves a download where the user asked, and starts one.
    virtual std::string cannot_download() = 0;
    virtual void start_download(const std::string& address) = 0;
    // Whether the program is still making what it keeps ready ahead of need (a spare view);
    // memory is read once it is done, so that it counts.
    virtual bool settling() { return false; }
    virtual void quit() = 0;
};

// Runs the scenario on the running main loop; quits the subject when done. The exit status says
// whether it completed.
void run(Subject& subject, const Options& options, int& exit_status);

// Calls done once the widget is mapped and the window has painted a frame after that.
void when_shown(GtkWidget* widget, Done done);

// Runs an async function body in the main world of a view's document; yields its result as JSON,
// or the failure's text in error.
void run_script(WebKitWebView* view, const std::string& body,
                std::function<void(Json result, std::string error)> done);

// The script that resolves once the document marks itself ready and has then drawn a frame.
extern const char* const kWaitReadyScript;

// Calls done once the view's next load has finished and its document is ready and drawn; what
// names the document in the failure message.
void when_loaded_and_ready(WebKitWebView* view, const std::string& what, Done done);

// The colour of tab n's page, which tells it apart on the screen from every other tab's.
Rgb tab_colour(int n);
// The address tab n loads: the page in that colour.
std::string tab_address(const Options& options, int n);

// Lets the scenario's screen watch poll from a thread of its own: called first thing in main,
// before GTK opens its display.
void prepare_threads();

// Ends the run with what has been measured so far and the reason, when a step hangs or the
// program cannot go on.
[[noreturn]] void fail(const std::string& what);

}  // namespace bench
