#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "framework/app.h"
#include "framework/backend.h"
#include "framework/config.h"

namespace framework::gtk {

class GtkWebView;

// The GTK 3 / WebKitGTK back end: one window holding the application's own web view, with
// child web views laid over it in a GtkOverlay.
class GtkBackend final : public Backend {
public:
    // Fails, with the reason, when GTK cannot start (for example when there is no display).
    static Result<std::unique_ptr<GtkBackend>> create(const AppConfig& config);
    ~GtkBackend() override;

    Status start(App& app) override;
    int run() override;
    void post_to_ui(std::function<void()> task) override;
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

    // For in-process tests and benchmarks: the native objects behind the framework's handles.
    GtkWindow* window() const { return m_window; }
    WebKitWebView* native(const WebView& view) const;
    // The rectangle a child web view is laid out at, in whole logical pixels.
    GdkRectangle child_bounds(const WebView& view) const;

    // Signal trampolines reach these.
    bool on_child_position(GtkWidget* child, GdkRectangle* allocation);
    void store_child_bounds(GtkWidget* child, const GdkRectangle& bounds);
    void on_window_state(GdkWindowState changed, GdkWindowState now);
    void on_script_message(JSCValue* value, WebKitScriptMessageReply* reply);
    void remember_press(GdkEventButton* event);
    bool on_key_press(GdkEventKey* event);
    void on_menu_deactivate(int menu);
    void on_menu_activate(int menu, int entry);
    void on_app_view_load(WebKitLoadEvent event);
    void on_app_view_gone();
    void on_window_destroyed();
    void serve(WebKitURISchemeRequest* request);

private:
    explicit GtkBackend(const AppConfig& config);
    void settle_window_waits(bool timed_out);

    AppConfig m_config;
    App* m_app = nullptr;
    std::thread::id m_ui_thread;
    WebKitWebContext* m_context = nullptr;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_overlay = nullptr;
    std::shared_ptr<GtkWebView> m_app_view;
    std::map<GtkWidget*, GdkRectangle> m_child_bounds;
    GdkEvent* m_last_press = nullptr;
    // When the press was remembered, on the monotonic clock (script calls carry no event time).
    gint64 m_last_press_at = 0;
    GdkWindowState m_window_state = GdkWindowState(0);
    bool m_running = false;

    struct WindowWait {
        GdkWindowState mask;
        Reply done;
        guint timeout;
    };
    std::vector<WindowWait> m_window_waits;

    struct NativeMenu {
        GtkWidget* menu = nullptr;
        Reply pending;
        bool popped = false;
    };
    std::map<int, NativeMenu> m_menus;
    int m_next_menu = 1;
};

}  // namespace framework::gtk
