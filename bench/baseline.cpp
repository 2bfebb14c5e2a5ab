// The engine's floor: a bare GTK window whose tabs are plain WebKit web views laid over each
// other, with no chrome, no bridge and no command layer. It goes through the same scenario as the
// browser, doing each step the shortest way the engine allows.
#include <iostream>
#include <vector>

#include "scenario.h"

namespace {

// The same name appears in the reply signal's detail and in the script's messageHandlers.bench, so
// all three must change together.
constexpr const char* kHandler = "bench";

// Tabs are numbered from 1 and live at index n - 1 of m_views. The tab being shown is m_current,
// and the others are hidden but stay loaded.
class Baseline final : public bench::Subject {
public:
    Baseline(const std::string& first_address, int view_width, int view_height)
        : m_view_width(view_width), m_view_height(view_height) {
        m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(m_window, "Baseline");
        // The browser's window size, so that both draw the same number of pixels at most.
        gtk_window_set_default_size(m_window, 1160, 760);
        // Destroying the window, whether by the user or through quit(), is what makes gtk_main()
        // in main return.
        g_signal_connect(m_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        m_overlay = gtk_overlay_new();
        // The empty box is the overlay's main child. The views go above it as overlay children, so
        // they share one area instead of dividing it.
        gtk_container_add(GTK_CONTAINER(m_overlay), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
        add_view(first_address);
        gtk_widget_show_all(GTK_WIDGET(m_window));
        gtk_window_present(m_window);
    }

    void wait_ready(bench::Done done) override {
        bench::when_loaded_and_ready(m_views[0], "the page", std::move(done));
    }

    void open_tab(int n, const std::string& address, bench::Done done) override {
        // The first view is the one the window started with, and has loaded by now.
        if (n == 1) {
            done();
            return;
        }
        m_loaded = std::move(done);
        // This has to come before add_view, which moves m_current on to the new view.
        gtk_widget_hide(GTK_WIDGET(m_views[m_current - 1]));
        WebKitWebView* view = add_view(address);
        // Connecting after add_view has started the load is in time, because the finish is only
        // reported once control is back in the main loop.
        g_signal_connect(
            view, "load-changed",
            G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, Baseline* self) {
                // The signal also reports earlier stages of the load. A load that fails ends with
                // this event too, so it also completes the step.
                if (event != WEBKIT_LOAD_FINISHED) {
                    return;
                }
                // Later loads in this view, such as a download, must not report the tab as opened
                // again. Only handlers whose data is self are removed.
                g_signal_handlers_disconnect_by_data(view, self);
                // The callback is moved out and the member emptied before the call, because the
                // callback may open the next tab and store a new one in m_loaded.
                if (auto loaded = std::move(self->m_loaded)) {
                    self->m_loaded = nullptr;
                    loaded();
                }
            }),
            this);
    }

    GtkWidget* tab_view(int n) override {
        // With three views, 1 to 3 give a widget, while 0 and 4 give nullptr.
        return n >= 1 && n <= static_cast<int>(m_views.size()) ? GTK_WIDGET(m_views[n - 1])
                                                               : nullptr;
    }

    void switch_to(int n) override {
        GtkWidget* view = tab_view(n);
        if (!view) {
            bench::fail("there is no tab " + std::to_string(n));
        }
        // Hiding comes before showing, so that selecting the tab already shown leaves it visible.
        gtk_widget_hide(GTK_WIDGET(m_views[m_current - 1]));
        gtk_widget_show(view);
        m_current = n;
    }

    void round_trips(int batches, int calls,
                     std::function<void(std::vector<double>)> done) override {
        // The numbers become constants at the head of the script. Each call is awaited before the
        // next, so a batch measures latency and not throughput. performance.now() counts
        // milliseconds: 200 calls in 50 ms are 0.25 ms each, reported as 250 microseconds.
        std::string script = "const id = " + std::to_string(m_current) +
                             ";\nconst batches = " + std::to_string(batches) +
                             ";\nconst calls = " + std::to_string(calls) + ";\n" + R"(
const channel = window.webkit.messageHandlers.bench;
const perCall = [];
for (let batch = 0; batch < batches; batch++) {
  const start = performance.now();
  for (let call = 0; call < calls; call++) {
    const reply = await channel.postMessage({ command: "page_state", args: JSON.stringify({ id }) });
    JSON.parse(reply);
  }
  perCall.push(((performance.now() - start) / calls) * 1000);
}
return perCall;
)";
        bench::run_script(m_views[m_current - 1], script,
                          [done = std::move(done)](bench::Json result, std::string error) {
                              if (!error.empty() || !result.is_array()) {
                                  bench::fail("round trips failed: " + error);
                              }
                              done(result.get<std::vector<double>>());
                          });
    }

    // A bare engine has no overview: those figures are the browser's alone.
    void open_quick_tabs(std::function<void(bench::Outcome)> done) override {
        done(bench::Outcome{bench::Json(), "a bare engine has no Quick Tabs", ""});
    }
    void close_quick_tabs(bench::Done done) override { done(); }

    // The engine's own download of a loaded address: the response turned into a download,
    // written straight to the file the scenario waits for, with nothing else listening.
    std::string cannot_download() override {
        // An empty answer means that a download can go ahead.
        return m_download_file.empty() ? "no file to download to" : "";
    }
    void start_download(const std::string& address) override {
        WebKitWebView* view = m_views[m_current - 1];
        g_signal_connect(view, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) -> gboolean {
                             // Navigation decisions come through the same signal. FALSE leaves
                             // them to WebKit's default, so the request is made and a response
                             // arrives to be turned into a download.
                             if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
                                 return FALSE;
                             }
                             webkit_policy_decision_download(decision);
                             return TRUE;
                         }),
                         nullptr);
        // Downloads are announced by the web context, not the view. This is the default context
        // that add_view gives each view.
        g_signal_connect(
            webkit_web_context_get_default(), "download-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, Baseline* self) {
                g_signal_connect(download, "decide-destination",
                                 G_CALLBACK(+[](WebKitDownload* download, const char*,
                                                Baseline* self) -> gboolean {
                                     webkit_download_set_destination(download,
                                                                     self->m_download_file.c_str());
                                     return TRUE;
                                 }),
                                 self);
            }),
            this);
        // Loaded last, so that both handlers are in place before the response arrives.
        webkit_web_view_load_uri(view, address.c_str());
    }
    void download_to(const std::string& file) { m_download_file = file; }

    void quit() override { gtk_widget_destroy(GTK_WIDGET(m_window)); }

private:
    WebKitWebView* add_view(const std::string& address) {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // A null world name registers the handler in the page's own script world, where the round
        // trip script looks for it.
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                               nullptr);
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                  webkit_web_context_get_default(),
                                                  "user-content-manager", content, nullptr));
        // Answers at once with what the browser's page state carries.
        g_signal_connect(content, "script-message-with-reply-received::bench",
                         G_CALLBACK(answer_state), view);
        // The view holds its own reference to the manager, so the one from creation is dropped
        // here.
        g_object_unref(content);
        // Without a positive size in both directions the view fills the overlay. With one, start
        // alignment keeps it from being stretched: 800 by 600 sits in the top left corner of the
        // window.
        if (m_view_width > 0 && m_view_height > 0) {
            gtk_widget_set_halign(GTK_WIDGET(view), GTK_ALIGN_START);
            gtk_widget_set_valign(GTK_WIDGET(view), GTK_ALIGN_START);
            gtk_widget_set_size_request(GTK_WIDGET(view), m_view_width, m_view_height);
        }
        m_views.push_back(view);
        gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), GTK_WIDGET(view));
        // Views added after the constructor's gtk_widget_show_all would otherwise stay hidden.
        gtk_widget_show(GTK_WIDGET(view));
        webkit_web_view_load_uri(view, address.c_str());
        // The count after the push is the new view's tab number, so the newest tab becomes the
        // current one.
        m_current = static_cast<int>(m_views.size());
        return view;
    }

    // The message's content is not read: the state comes from the view that was connected as the
    // signal's data.
    static gboolean answer_state(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, WebKitWebView* view) {
        const char* uri = webkit_web_view_get_uri(view);
        bench::Json state = {{"canGoBack", bool(webkit_web_view_can_go_back(view))},
                             {"canGoForward", bool(webkit_web_view_can_go_forward(view))},
                             {"loading", nullptr},
                             {"url", uri ? uri : ""}};
        std::string text = state.dump();
        // The answer is a string of JSON, made in the message's own script context, and the page
        // parses it again as part of the timed round trip.
        JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        return TRUE;
    }

    int m_view_width;
    int m_view_height;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_overlay = nullptr;
    // Not owned here: the overlay holds the views, so the pointers are good only while the window
    // exists.
    std::vector<WebKitWebView*> m_views;
    int m_current = 0;
    // Holds one waiting callback, so one tab can be opening at a time.
    bench::Done m_loaded;
    std::string m_download_file;
};

}  // namespace

int main(int argc, char** argv) {
    bench::prepare_threads();
    bench::Options options;
    std::string error;
    if (!bench::read_options(argc, argv, options, error)) {
        std::cerr << "tavrolin-baseline: " << error << std::endl;
        return 2;
    }
    g_set_prgname("tavrolin-baseline");
    // Unlike gtk_init, this returns on failure, so the program can choose its own exit code.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "tavrolin-baseline: cannot open display" << std::endl;
        return 101;
    }
    // Stays a failure unless the scenario sets it otherwise.
    int status = 1;
    Baseline baseline(bench::tab_address(options, 1), options.view_width, options.view_height);
    // Set before the scenario starts, since cannot_download() refuses while the path is empty.
    baseline.download_to(options.download_file);
    bench::run(baseline, options, status);
    gtk_main();
    return status;
}
