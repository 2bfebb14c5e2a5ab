#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/backend.h"
#include "framework/config.h"
#include "framework/gtk/accelerators.h"
#include "framework/gtk/app_scheme.h"
#include "framework/gtk/drawing_mode.h"
#include "framework/gtk/edge_grips.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/last_press.h"
#include "framework/gtk/main_loop_source.h"
#include "framework/gtk/native_menus.h"
#include "framework/gtk/pointer_accelerators.h"
#include "framework/gtk/signal_connection.h"
#include "framework/gtk/spare_view.h"

namespace framework::gtk {

class CloseRequest;
class GtkWebView;
class MainWindow;
class MemoryWatch;
class OverlayLayout;
class ScriptBridge;

// The GTK 3 / WebKitGTK back end: one window holding the application's own web view, with
// child web views laid over it. It puts together the parts that do the work: the window, the
// layout, the application's scheme and script bridge, the web views and the popup menus.
class GtkBackend final : public Backend {
public:
    // Fails, with the reason, when GTK cannot start (for example when there is no display).
    static Result<std::unique_ptr<GtkBackend>> create(const AppConfig& config);
    ~GtkBackend() override;

    Status start(App& app) override;
    int run() override;
    void post_to_ui(std::function<void()> task) override;
    void post_to_ui_later(std::function<void()> task) override;
    bool on_ui_thread() const override;
    Result<std::shared_ptr<WebView>> create_child(App& app, const std::string& window_label,
                                                  WebViewConfig config,
                                                  const Rect& bounds) override;
    Status destroy(WebView& view) override;
    void deliver(WebView& target, const std::string& event, const Json& payload) override;
    void window_operation(WindowOperation operation, Reply done) override;
    Result<int> create_menu(const std::vector<MenuEntry>& entries) override;
    void popup_menu(int menu, const MenuAnchor& anchor, Reply done) override;
    Status release_menu(int menu) override;
    std::unique_ptr<Timer> after(std::chrono::milliseconds delay,
                                 std::function<void()> task) override;
    std::string download_folder() const override;
    void open_file(const std::string& path, Reply done) override;
    void show_file(const std::string& path, Reply done) override;
    bool first_in_profile() const override { return m_first_in_profile; }
    void site_icon(const std::string& page_url, SnapshotReply done) override;

    // For in-process tests and benchmarks: the native objects behind the framework's handles.
    GtkWindow* window() const;
    WebKitWebView* native(const WebView& view) const;
    // For in-process tests that play the platform's part; the application must have started.
    BackendPort app_port() const { return port(*m_app); }
    // How every web view of the window is drawn, chosen once at start.
    DrawingMode drawing_mode() const { return m_drawing; }
    // Whether a spare child view is kept with its web process started; always false when the
    // configuration keeps none.
    bool spare_child_ready() const { return m_spare.ready(); }
    bool keeps_spare_child() const { return m_config.spare_child.keep; }
    WebKitWebView* spare_child_view() const { return m_spare.view(); }

private:
    explicit GtkBackend(const AppConfig& config);

    // The steps of start, in order.
    void set_up_context();
    void watch_downloads();
    void build_window();
    void build_app_view();
    void load_app_view();

    void on_close_asked();
    void on_window_destroyed();
    void on_app_view_load(WebKitLoadEvent event);
    void on_app_view_gone(WebKitWebProcessTerminationReason reason);
    // Makes the spare child view after the delay, unless one is kept or already due.
    void plan_spare(std::chrono::milliseconds delay);
    // A new child's web view: the spare, when one is kept, else a new one.
    SpareView::Parts child_parts();
    bool on_key_press(const GdkEventKey& event);
    void on_maximized_changed();
    void on_download_started(WebKitDownload* download);
    bool on_key_left(const GdkEventKey& event);
    bool child_has_focus() const;

    AppConfig m_config;
    App* m_app = nullptr;
    GObjectPtr<WebKitWebContext> m_context;
    std::shared_ptr<MemoryWatch> m_memory_watch;
    AppScheme m_scheme;
    Accelerators m_accelerators;
    PointerAccelerators m_pointer_accelerators;
    LastPress m_press;
    NativeMenus m_menus;
    std::unique_ptr<ScriptBridge> m_bridge;
    std::unique_ptr<OverlayLayout> m_layout;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<EdgeGrips> m_grips;
    std::shared_ptr<GtkWebView> m_app_view;
    std::unique_ptr<CloseRequest> m_close_request;
    bool m_running = false;
    SignalConnection m_downloads;
    bool m_first_in_profile = true;
    // Cancelled as the back end goes, so that no look-up of an icon waits on.
    GObjectPtr<GCancellable> m_icon_lookups = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    DrawingMode m_drawing = DrawingMode::Composited;
    SpareView m_spare;
    MainLoopSource m_spare_due;
};

}  // namespace framework::gtk
