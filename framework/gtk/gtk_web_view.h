#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/backend.h"
#include "framework/gtk/download_origins.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/main_loop_source.h"
#include "framework/gtk/page_icon_watch.h"
#include "framework/gtk/signal_connection.h"
#include "framework/web_view.h"

namespace framework::gtk {

class GtkDownload;
class MemoryWatch;
class OverlayLayout;

// A WebKit web view known to the framework. A child view is laid over the window's own by the
// layout and carries the hooks of its configuration; the window's own view fills the window.
// Made, used and let go on the UI thread only.
class GtkWebView final : public WebView, public std::enable_shared_from_this<GtkWebView> {
public:
    enum class Kind { Window, Child };

    GtkWebView(std::string label, GObjectPtr<WebKitWebView> view, Kind kind, WebViewConfig config,
               OverlayLayout* layout = nullptr,
               std::shared_ptr<const MemoryWatch> memory_watch = nullptr);
    ~GtkWebView() override;

    WebKitWebView* view() const { return m_view.get(); }
    bool child() const { return m_kind == Kind::Child; }
    const WebViewConfig& config() const { return m_config; }

    // A handler that goes with this view; data must live as long as the view.
    void connect(const char* signal, GCallback handler, gpointer data);
    // Hands the engine's navigations, new windows, loads, titles and process ends to the hooks
    // of the configuration (child views).
    void connect_hooks(BackendPort port);

    // A download the engine began for this view: handed to the configuration's hook with where
    // it came from, or cancelled when the view takes no downloads.
    void start_download(std::shared_ptr<GtkDownload> download);

    // A crash soon after the memory watch stopped a web process is taken to be that stop.
    static ProcessEnd process_end(WebKitWebProcessTerminationReason reason,
                                  const MemoryWatch* memory_watch);
    static const char* describe(ProcessEnd end);

private:
    Status navigate_impl(const std::string& url) override;
    Status reload_impl() override;
    Status print_impl() override;
    Status set_zoom_impl(double factor) override;
    Status set_bounds_impl(const Rect& bounds) override;
    Status set_visible_impl(bool visible) override;
    Status focus_impl() override;
    Status download_impl(const std::string& url) override;
    std::optional<std::string> url_impl() const override;
    bool take_gesture_impl(Gesture kind) override;
    Status go_back_impl() override;
    Status go_forward_impl() override;
    Status stop_impl() override;
    bool can_go_back_impl() const override;
    bool can_go_forward_impl() const override;
    void snapshot_impl(PixelSize cap, SnapshotReply done) override;
    Status find_impl(const FindQuery& query) override;
    Status find_move_impl(bool forward) override;
    Status count_matches_impl(const FindQuery& query) override;
    Status end_find_impl() override;
    Status allow_failed_certificate_impl() override;

    bool decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void new_window(WebKitNavigationAction* action);
    bool link_clicked(WebKitNavigationAction* action);
    void connect_find();
    void find_counted(unsigned matches);
    void load_changed(WebKitLoadEvent event);
    void title_changed();
    void target_changed(WebKitHitTestResult* hit);
    void link_left();
    void report_link(std::string link);
    void process_gone(WebKitWebProcessTerminationReason reason);
    bool decide_response(WebKitResponsePolicyDecision* decision);
    void context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit);
    void link_entry_chosen(const std::string& id, const std::string& link);
    // Shows a stand-in document under an address; keep_history leaves the history as it was,
    // without an entry for the stand-in.
    void show_stand_in(const std::string& page, const char* uri, bool keep_history);
    bool load_failed(const char* uri, const GError* error);
    bool tls_failed(const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags errors);
    void committed();
    // Moves by steps from where the steps asked for so far lead, or later when the engine
    // would drop the move.
    Status history_step(int steps);
    WebKitBackForwardListItem* history_position() const;
    WebKitBackForwardListItem* history_entry(WebKitBackForwardListItem* from, int steps) const;
    void go_to_entry(WebKitBackForwardListItem* entry);
    bool history_step_pending() const;
    // The engine committed the last history step or gave it up: what waited for it goes now.
    void history_step_done();
    void reload_now();
    bool permission_requested(WebKitPermissionRequest* request);
    bool script_dialog(WebKitScriptDialog* dialog);

    GObjectPtr<WebKitWebView> m_view;
    Kind m_kind;
    WebViewConfig m_config;
    OverlayLayout* m_layout;
    std::shared_ptr<const MemoryWatch> m_memory_watch;
    std::optional<BackendPort> m_port;
    std::string m_hovered_link;
    DownloadOrigins m_origins;
    // Stop was asked for the load under way.
    bool m_stopped = false;

    // The stand-in for a page whose web process ended: asked for, then shown until the next load.
    enum class StandIn { None, Asked, Shown } m_stand_in = StandIn::None;
    // The user's last gestures in the view, on the monotonic clock, and whether one was taken.
    struct GestureMark {
        gint64 at = 0;
        bool taken = true;
        void made() {
            at = g_get_monotonic_time();
            taken = false;
        }
    };
    GestureMark m_input;
    GestureMark m_right_press;
    // The last top-level address the navigation filter allowed.
    std::string m_allowed_uri;
    // The last few frame-only addresses that a navigation of the page asked for.
    std::deque<std::string> m_asked_frame_uris;
    // The history from before the stand-in, which would otherwise add an entry of its own.
    GPtr<WebKitWebViewSessionState, webkit_web_view_session_state_unref> m_history;

    // Cancelled when the view goes, so that no snapshot waits for a view that is gone.
    GObjectPtr<GCancellable> m_snapshots = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // The find controller's handlers are connected at the first search.
    bool m_find_connected = false;
    // The load under way failed, so its finish is no finish of a page.
    bool m_load_failed = false;
    // The main resource of the load under way was asked for with a form's POST.
    bool m_form_submission = false;
    // The certificate the last load failed on, and its host and problems.
    GObjectPtr<GTlsCertificate> m_failed_certificate;
    std::string m_failed_host;
    unsigned m_failed_problems = 0;

    // The page's icon, as the engine and the page's later changes give it.
    std::optional<PageIconWatch> m_icons;
    // The history entry that a step sent to the engine goes to, until the engine commits it.
    // The engine moves its history list a little later, and until it commits it drops a step
    // back to the document it still shows (back then forward stays back), and a reload reloads
    // that document. An entry and a reload asked for meanwhile wait, and go after the commit.
    GObjectPtr<WebKitBackForwardListItem> m_step_entry;
    GObjectPtr<WebKitBackForwardListItem> m_waiting_entry;
    bool m_waiting_reload = false;
    // A page dialog on its way to the host; gone, with the dialog dismissed, before the view.
    MainLoopSource m_dialog_handoff;

    // Last, so that the handlers are gone before anything they use.
    std::vector<SignalConnection> m_signals;
};

}  // namespace framework::gtk
