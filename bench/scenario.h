#pragma once

#include <gtk/gtk.h>
#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The one sequence of work both programs go through: start, open tabs one by one, switch between
// them, then time round trips. A subject does the work its own way; the scenario times it and
// writes what it measured as one JSON object.
namespace bench {

using Done = std::function<void()>;
using Json = nlohmann::json;

struct Options {
    std::int64_t since_ns = 0;  // when the driver started the process, on the monotonic clock
    std::string page;           // the loopback page every tab loads, before its "?tab=N"
    std::string out;            // where the figures go
    int tabs = 10;
    int switches = 20;
    int batches = 10;
    int calls_per_batch = 50;
    // The size of a tab's view, for a baseline that should draw as many pixels as the browser;
    // zero fills the window.
    int view_width = 0;
    int view_height = 0;
};

// Reads --since, --page, --out, --tabs, --switches, --batches, --calls, --view-width and
// --view-height; fails with the reason.
bool read_options(int argc, char** argv, Options& options, std::string& error);

class Subject {
public:
    virtual ~Subject() = default;
    // Calls done once the first document is ready for input and has been drawn.
    virtual void wait_ready(Done done) = 0;
    // Opens tab n (from 1) with the address; done once its page finished loading.
    virtual void open_tab(int n, const std::string& address, Done done) = 0;
    // The native view of tab n, once it exists.
    virtual GtkWidget* tab_view(int n) = 0;
    // Makes tab n the shown one; done once its view is shown.
    virtual void switch_to(int n, Done done) = 0;
    // Times batches of round trips from the document of the current tab's controller;
    // yields microseconds per call, one figure per batch.
    virtual void round_trips(int batches, int calls,
                             std::function<void(std::vector<double>)> done) = 0;
    virtual void quit() = 0;
};

std::int64_t now_ns();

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

// The proportional set size of a process and all its descendants, in KiB.
std::int64_t tree_pss_kib(pid_t root);

// Stops the process with a message when a step hangs.
void fail(const std::string& what);

}  // namespace bench
