#include "framework/gtk/gtk_backend.h"

#include <gdk/gdkkeysyms.h>

#include <chrono>
#include <cmath>

#include "framework/embedded.h"

namespace framework::gtk {
namespace {

constexpr const char* kAppScheme = "tavrolin";
constexpr const char* kAppOrigin = "tavrolin://app";
constexpr const char* kMessageHandler = "tavrolin";
// How long a window-manager change may take before its call settles anyway.
constexpr guint kWindowWaitMs = 1500;
// A press older than this is no trigger for a popup menu.
constexpr gint64 kPressFreshnessUs = 2'000'000;

std::string json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_app_document(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) {
        return false;
    }
    std::string_view text(uri);
    std::string_view origin(kAppOrigin);
    return text.substr(0, origin.size()) == origin &&
           (text.size() == origin.size() || text[origin.size()] == '/');
}

struct PostedTask {
    std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
    static_cast<PostedTask*>(data)->fn();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<PostedTask*>(data);
}

}  // namespace

// A WebKit web view known to the framework. Child web views carry the hooks of their
// configuration; the window's own view carries the bridge.
class GtkWebView final : public WebView {
public:
    GtkWebView(std::string label, WebKitWebView* view, bool child, WebViewConfig config)
        : WebView(std::move(label)), m_view(view), m_child(child), m_config(std::move(config)) {
        g_object_ref_sink(m_view);
    }
    ~GtkWebView() override {
        if (gone_history) {
            webkit_web_view_session_state_unref(gone_history);
        }
        g_object_unref(m_view);
    }

    WebKitWebView* view() const { return m_view; }
    bool child() const { return m_child; }
    const WebViewConfig& config() const { return m_config; }
    GtkBackend* backend = nullptr;
    // The stand-in for a page whose web process ended: asked for, then shown until the next load.
    enum class GonePage { None, Asked, Shown } gone_page = GonePage::None;
    // The history from before the stand-in, which would otherwise add an entry of its own.
    WebKitWebViewSessionState* gone_history = nullptr;

private:
    Status navigate_impl(const std::string& url) override {
        webkit_web_view_load_uri(m_view, url.c_str());
        return success();
    }
    Status reload_impl() override {
        webkit_web_view_reload(m_view);
        return success();
    }
    Status print_impl() override {
        WebKitPrintOperation* operation = webkit_print_operation_new(m_view);
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(m_view));
        webkit_print_operation_run_dialog(operation,
                                          GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
        g_object_unref(operation);
        return success();
    }
    Status set_zoom_impl(double factor) override {
        webkit_web_view_set_zoom_level(m_view, factor);
        return success();
    }
    Status set_bounds_impl(const Rect& bounds) override;
    Status set_visible_impl(bool visible) override {
        if (!m_child) {
            return fail("The window's own web view is always shown.");
        }
        gtk_widget_set_visible(GTK_WIDGET(m_view), visible);
        return success();
    }
    Status focus_impl() override {
        gtk_widget_grab_focus(GTK_WIDGET(m_view));
        return success();
    }
    std::optional<std::string> url_impl() const override {
        const char* uri = webkit_web_view_get_uri(m_view);
        return uri ? std::optional<std::string>(uri) : std::nullopt;
    }
    Status go_back_impl() override {
        webkit_web_view_go_back(m_view);
        return success();
    }
    Status go_forward_impl() override {
        webkit_web_view_go_forward(m_view);
        return success();
    }
    Status stop_impl() override {
        webkit_web_view_stop_loading(m_view);
        return success();
    }
    bool can_go_back_impl() const override { return webkit_web_view_can_go_back(m_view); }
    bool can_go_forward_impl() const override { return webkit_web_view_can_go_forward(m_view); }

    WebKitWebView* m_view;
    bool m_child;
    WebViewConfig m_config;
};

namespace {

// Where a web view's signals find their owner.
struct ViewLink {
    App* app;
    GtkBackend* backend;
    std::weak_ptr<GtkWebView> view;
};

void free_link(gpointer data, GClosure*) {
    delete static_cast<ViewLink*>(data);
}

std::shared_ptr<GtkWebView> view_of(gpointer data) {
    return static_cast<ViewLink*>(data)->view.lock();
}

bool is_frame_loadable_scheme(const char* uri) {
    // Frames of ordinary pages load these; WebKit gives no main-frame flag for a navigation, so
    // they are allowed here and refused at the main frame's response instead. about:blank has no
    // response to refuse: it stays out, and a frame keeps its initial empty document anyway.
    static const char* const schemes[] = {"about:srcdoc", "data:", "blob:"};
    for (const char* scheme : schemes) {
        if (g_ascii_strncasecmp(uri, scheme, std::strlen(scheme)) == 0) {
            return true;
        }
    }
    return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto view = view_of(data);
    if (!view) {
        return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Let WebKit ask "create", which refuses the window and reports the address once.
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            const char* uri =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (uri && view->config().navigation_filter && !view->config().navigation_filter(uri)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !view->config().navigation_filter) {
        return FALSE;
    }
    if (view->config().navigation_filter(uri)) {
        webkit_policy_decision_use(decision);
    } else if (is_frame_loadable_scheme(uri)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto view = view_of(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (view && uri && view->config().new_window) {
        view->config().new_window(uri);
    }
    return nullptr;
}

void on_child_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    auto* link = static_cast<ViewLink*>(data);
    auto view = link->view.lock();
    if (!view) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(web_view);
    if (event == WEBKIT_LOAD_STARTED && uri && view->config().navigation_filter &&
        !view->config().navigation_filter(uri) && is_frame_loadable_scheme(uri)) {
        // A top-level load of an address that only frames may hold.
        webkit_web_view_stop_loading(web_view);
        return;
    }
    std::optional<LoadEvent> kind;
    if (event == WEBKIT_LOAD_STARTED) {
        kind = LoadEvent::Started;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        kind = LoadEvent::Finished;
    }
    if (event == WEBKIT_LOAD_STARTED) {
        view->gone_page = view->gone_page == GtkWebView::GonePage::Asked
                              ? GtkWebView::GonePage::Shown
                              : GtkWebView::GonePage::None;
    } else if (event == WEBKIT_LOAD_FINISHED && view->gone_history) {
        if (view->gone_page == GtkWebView::GonePage::Shown) {
            webkit_web_view_restore_session_state(web_view, view->gone_history);
        }
        webkit_web_view_session_state_unref(view->gone_history);
        view->gone_history = nullptr;
    }
    if (!kind) {
        return;
    }
    std::string label = view->label();
    if (view->config().page_load) {
        view->config().page_load(*kind, uri ? uri : "");
    }
    link->app->notify_page_load(label, *kind);
}

void on_child_process_gone(WebKitWebView* web_view, WebKitWebProcessTerminationReason,
                           gpointer data) {
    auto view = view_of(data);
    const char* uri = webkit_web_view_get_uri(web_view);
    // A stand-in that dies too leaves the view blank rather than starting over and over.
    if (!view || view->config().process_gone_page.empty() || !uri || !*uri ||
        view->gone_page != GtkWebView::GonePage::None) {
        return;
    }
    // Loaded under the page's own address, so that a reload fetches the page again.
    view->gone_page = GtkWebView::GonePage::Asked;
    if (view->gone_history) {
        webkit_web_view_session_state_unref(view->gone_history);
    }
    view->gone_history = webkit_web_view_get_session_state(web_view);
    webkit_web_view_load_alternate_html(web_view, view->config().process_gone_page.c_str(), uri,
                                        nullptr);
}

void on_title(WebKitWebView* web_view, GParamSpec*, gpointer data) {
    auto view = view_of(data);
    if (view && view->config().title_changed) {
        const char* title = webkit_web_view_get_title(web_view);
        view->config().title_changed(title ? title : "");
    }
}

void connect_view(GtkWidget* widget, const char* signal, GCallback callback, ViewLink link) {
    g_signal_connect_data(widget, signal, callback, new ViewLink(std::move(link)), free_link,
                          GConnectFlags(0));
}

}  // namespace

Status GtkWebView::set_bounds_impl(const Rect& bounds) {
    if (!m_child || !backend) {
        return fail("The window's own web view always fills the window.");
    }
    // GTK places widgets on whole pixels: round outward so the page covers the whole area.
    double left = std::floor(bounds.x);
    double top = std::floor(bounds.y);
    double right = std::ceil(bounds.x + bounds.width);
    double bottom = std::ceil(bounds.y + bounds.height);
    GdkRectangle rect{static_cast<int>(left), static_cast<int>(top),
                      std::max(1, static_cast<int>(right - left)),
                      std::max(1, static_cast<int>(bottom - top))};
    GtkWidget* widget = GTK_WIDGET(m_view);
    backend->store_child_bounds(widget, rect);
    gtk_widget_queue_resize(widget);
    return success();
}

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const AppConfig& config) {
    if (!config.program_name.empty()) {
        g_set_prgname(config.program_name.c_str());
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(std::string("cannot open display") +
                    (display && *display ? std::string(" ") + display : std::string()));
    }
    return std::unique_ptr<GtkBackend>(new GtkBackend(config));
}

GtkBackend::GtkBackend(const AppConfig& config)
    : m_config(config), m_ui_thread(std::this_thread::get_id()) {}

GtkBackend::~GtkBackend() {
    for (auto& wait : m_window_waits) {
        g_source_remove(wait.timeout);
    }
    for (auto& [id, menu] : m_menus) {
        gtk_widget_destroy(menu.menu);
        g_object_unref(menu.menu);
    }
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
    if (m_last_press) {
        gdk_event_free(m_last_press);
    }
}

bool GtkBackend::on_ui_thread() const {
    return std::this_thread::get_id() == m_ui_thread;
}

void GtkBackend::post_to_ui(std::function<void()> task) {
    // Dropping the task unrun (the loop is gone) destroys it, which breaks its promise.
    if (on_ui_thread()) {
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted,
                                   new PostedTask{std::move(task)}, free_posted);
        return;
    }
    // Never run here: a worker would otherwise take a context nobody holds (a loop spun by
    // iterations rather than run) and call the engine from its own thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_posted, new PostedTask{std::move(task)}, free_posted);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

WebKitWebView* GtkBackend::native(const WebView& view) const {
    return static_cast<const GtkWebView&>(view).view();
}

GdkRectangle GtkBackend::child_bounds(const WebView& view) const {
    auto it = m_child_bounds.find(GTK_WIDGET(native(view)));
    return it == m_child_bounds.end() ? GdkRectangle{0, 0, 0, 0} : it->second;
}

bool GtkBackend::on_child_position(GtkWidget* child, GdkRectangle* allocation) {
    auto it = m_child_bounds.find(child);
    if (it == m_child_bounds.end()) {
        return false;
    }
    *allocation = it->second;
    return true;
}

void GtkBackend::store_child_bounds(GtkWidget* child, const GdkRectangle& bounds) {
    m_child_bounds[child] = bounds;
}

void GtkBackend::serve(WebKitURISchemeRequest* request) {
    WebKitWebView* requester = webkit_uri_scheme_request_get_web_view(request);
    // Only the window's own web view may load the application's files.
    if (!m_app_view || requester != m_app_view->view()) {
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Not allowed.");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") {
        path = "/" + m_config.window.content;
    }
    auto file = embedded_file(m_config.files, path);
    if (!file) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found.");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* data = new std::string(std::move(file->data));
    GInputStream* stream = g_memory_input_stream_new_from_data(
        data->data(), static_cast<gssize>(data->size()), [](gpointer) {});
    g_object_set_data_full(G_OBJECT(stream), "content", data,
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(data->size()));
    // The engine wants the bare type here; the parameters travel in the header.
    std::string_view type = file->mime_type;
    std::string bare_type(type.substr(0, type.find(';')));
    webkit_uri_scheme_response_set_content_type(response, bare_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->mime_type);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                m_config.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

Status GtkBackend::start(App& app) {
    m_app = &app;
    const WindowConfig& window = m_config.window;

    m_context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        m_context, kAppScheme,
        [](WebKitURISchemeRequest* request, gpointer self) {
            static_cast<GtkBackend*>(self)->serve(request);
        },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, window.title.c_str());
    gtk_window_set_default_size(m_window, window.width, window.height);
    gtk_window_set_decorated(m_window, window.decorations);
    gtk_window_set_resizable(m_window, window.resizable);
    if (window.min_width > 0 || window.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = window.min_width;
        hints.min_height = window.min_height;
        gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (window.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(m_window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(m_window), visual);
        }
        gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
    }
    g_signal_connect_swapped(m_window, "destroy",
                             G_CALLBACK(+[](GtkBackend* self) { self->on_window_destroyed(); }),
                             this);
    g_signal_connect(m_window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, GtkBackend* self) {
                         self->on_window_state(event->changed_mask, event->new_window_state);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(m_window, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, GtkBackend* self) -> gboolean {
                         return self->on_key_press(event);
                     }),
                     this);

    m_overlay = gtk_overlay_new();
    g_signal_connect(m_overlay, "get-child-position",
                     G_CALLBACK(+[](GtkOverlay*, GtkWidget* child, GdkRectangle* allocation,
                                    GtkBackend* self) -> gboolean {
                         return self->on_child_position(child, allocation);
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(m_window), m_overlay);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string bridge(bridge_script());
    WebKitUserScript* script =
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::tavrolin",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, GtkBackend* self) -> gboolean {
                         self->on_script_message(value, reply);
                         return TRUE;
                     }),
                     this);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (window.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    m_app_view = std::make_shared<GtkWebView>(window.label, view, false, WebViewConfig{});
    m_app_view->backend = this;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, GtkBackend* self) {
                         self->on_app_view_load(event);
                     }),
                     this);
    g_signal_connect(
        view, "button-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, GtkBackend* self) -> gboolean {
            self->remember_press(event);
            return FALSE;
        }),
        this);
    // The document never opens windows of its own.
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                    gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                    GtkBackend* self) { self->on_app_view_gone(); }),
                     this);
    gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(view));
    app.register_web_view(m_app_view);

    std::string uri = std::string(kAppOrigin) + "/" + window.content;
    webkit_web_view_load_uri(view, uri.c_str());
    gtk_widget_show_all(GTK_WIDGET(m_window));
    gtk_window_present(m_window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return success();
}

int GtkBackend::run() {
    if (!m_window) {
        return 0;
    }
    m_running = true;
    gtk_main();
    m_running = false;
    return 0;
}

void GtkBackend::on_window_destroyed() {
    m_window = nullptr;
    if (m_app) {
        for (const auto& label : m_app->labels()) {
            m_app->unregister_web_view(label);
        }
    }
    m_app_view.reset();
    m_child_bounds.clear();
    settle_window_waits(true);
    if (m_running) {
        gtk_main_quit();
    }
}

void GtkBackend::on_app_view_gone() {
    if (!m_app_view) {
        return;
    }
    // A window without its document is dead: load it again, which also ends every child view.
    std::string uri = std::string(kAppOrigin) + "/" + m_config.window.content;
    webkit_web_view_load_uri(m_app_view->view(), uri.c_str());
}

void GtkBackend::on_app_view_load(WebKitLoadEvent event) {
    if (!m_app || !m_app_view) {
        return;
    }
    if (event == WEBKIT_LOAD_STARTED) {
        // A new document drops whatever the old one subscribed to.
        m_app->forget_listeners(m_app_view->label());
        m_app->notify_page_load(m_app_view->label(), LoadEvent::Started);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        m_app->notify_page_load(m_app_view->label(), LoadEvent::Finished);
    }
}

void GtkBackend::on_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    webkit_script_message_reply_ref(reply);
    // Answers exactly once; a reply dropped unanswered tells the script the channel closed.
    struct Pending {
        WebKitScriptMessageReply* reply;
        JSCContext* context;
        ~Pending() {
            if (reply) {
                webkit_script_message_reply_return_error_message(reply, "channel closed");
                webkit_script_message_reply_unref(reply);
            }
            g_object_unref(context);
        }
    };
    // Built in place: a moved-from temporary would answer and release the reply early.
    std::shared_ptr<Pending> pending(
        new Pending{reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
    auto answer = [pending](Result<Json> result) {
        if (!pending->reply) {
            return;
        }
        if (result) {
            std::string text = json_text(*result);
            JSCValue* reply_value = jsc_value_new_string(pending->context, text.c_str());
            webkit_script_message_reply_return_value(pending->reply, reply_value);
            g_object_unref(reply_value);
        } else {
            webkit_script_message_reply_return_error_message(pending->reply,
                                                             result.error().c_str());
        }
        webkit_script_message_reply_unref(pending->reply);
        pending->reply = nullptr;
    };

    if (!m_app || !m_app_view) {
        answer(fail("The application is closing."));
        return;
    }
    std::string command;
    Json args;
    if (jsc_value_is_object(value)) {
        JSCValue* name = jsc_value_object_get_property(value, "command");
        JSCValue* text = jsc_value_object_get_property(value, "args");
        if (jsc_value_is_string(name) && jsc_value_is_string(text)) {
            char* name_text = jsc_value_to_string(name);
            char* args_text = jsc_value_to_string(text);
            command = name_text;
            args = Json::parse(args_text, nullptr, false);
            g_free(name_text);
            g_free(args_text);
        }
        g_object_unref(name);
        g_object_unref(text);
    }
    if (command.empty() || args.is_discarded()) {
        answer(fail("Malformed call."));
        return;
    }
    m_app->dispatch(m_app_view->label(), is_app_document(m_app_view->view()), command, args,
                    std::move(answer));
}

Result<std::shared_ptr<WebView>> GtkBackend::create_child(App& app, const std::string& window_label,
                                                          WebViewConfig config,
                                                          const Rect& bounds) {
    if (!m_window || !m_app_view || window_label != m_app_view->label()) {
        return fail("There is no window labelled \"" + window_label + "\".");
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!config.main_frame_script.empty()) {
        WebKitUserScript* script = webkit_user_script_new(
            config.main_frame_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    auto* web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context,
                                                  "user-content-manager", content, nullptr));
    g_object_unref(content);
    std::string label = config.label;
    std::string url = config.url;
    auto view = std::make_shared<GtkWebView>(label, web_view, true, std::move(config));
    view->backend = this;

    ViewLink link{&app, this, view};
    GtkWidget* widget = GTK_WIDGET(web_view);
    connect_view(widget, "decide-policy", G_CALLBACK(on_decide_policy), link);
    connect_view(widget, "create", G_CALLBACK(on_create), link);
    connect_view(widget, "load-changed", G_CALLBACK(on_child_load_changed), link);
    connect_view(widget, "notify::title", G_CALLBACK(on_title), link);
    connect_view(widget, "web-process-terminated", G_CALLBACK(on_child_process_gone), link);
    // A page's right click opens a native menu; GtkMenu wants that press as its trigger.
    g_signal_connect(
        widget, "button-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, GtkBackend* self) -> gboolean {
            self->remember_press(event);
            return FALSE;
        }),
        this);

    view->set_bounds(bounds);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), widget);
    gtk_widget_show(widget);
    if (!url.empty()) {
        webkit_web_view_load_uri(web_view, url.c_str());
    }
    return std::shared_ptr<WebView>(view);
}

Status GtkBackend::destroy(WebView& view) {
    auto& gtk_view = static_cast<GtkWebView&>(view);
    if (!gtk_view.child()) {
        return fail("The window's own web view closes with the window.");
    }
    GtkWidget* widget = GTK_WIDGET(gtk_view.view());
    m_child_bounds.erase(widget);
    // Removing it from the overlay drops the widget; the handle keeps the object until it goes.
    if (GtkWidget* parent = gtk_widget_get_parent(widget)) {
        gtk_container_remove(GTK_CONTAINER(parent), widget);
    }
    return success();
}

void GtkBackend::deliver(WebView& target, const std::string& event, const Json& payload) {
    // The payload travels as a JSON text inside a string literal, so the document parses data,
    // never code.
    std::string script = "window.__tavrolinHostEvent(" + json_text(Json(event)) + "," +
                         json_text(Json(json_text(payload))) + ")";
    webkit_web_view_evaluate_javascript(native(target), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkBackend::on_window_state(GdkWindowState changed, GdkWindowState now) {
    m_window_state = now;
    for (auto it = m_window_waits.begin(); it != m_window_waits.end();) {
        if (changed & it->mask) {
            g_source_remove(it->timeout);
            auto done = std::move(it->done);
            it = m_window_waits.erase(it);
            done(Json(nullptr));
        } else {
            ++it;
        }
    }
}

void GtkBackend::settle_window_waits(bool) {
    auto waits = std::move(m_window_waits);
    m_window_waits.clear();
    for (auto& wait : waits) {
        g_source_remove(wait.timeout);
        wait.done(Json(nullptr));
    }
}

void GtkBackend::window_operation(WindowOperation operation, Reply done) {
    if (!m_window) {
        done(fail("The window is closed."));
        return;
    }
    auto wait_for = [this, &done](GdkWindowState mask) {
        struct Timeout {
            GtkBackend* self;
            guint id;
        };
        guint id = g_timeout_add(
            kWindowWaitMs,
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<GtkBackend*>(data);
                // The oldest wait is the one whose time ran out first.
                if (!self->m_window_waits.empty()) {
                    auto wait = std::move(self->m_window_waits.front());
                    self->m_window_waits.erase(self->m_window_waits.begin());
                    wait.done(Json(nullptr));
                }
                return G_SOURCE_REMOVE;
            },
            this);
        m_window_waits.push_back(WindowWait{mask, std::move(done), id});
    };
    switch (operation) {
        case WindowOperation::Minimize:
            wait_for(GDK_WINDOW_STATE_ICONIFIED);
            gtk_window_iconify(m_window);
            return;
        case WindowOperation::ToggleMaximize: {
            bool maximized = m_window_state & GDK_WINDOW_STATE_MAXIMIZED;
            wait_for(GDK_WINDOW_STATE_MAXIMIZED);
            if (maximized) {
                gtk_window_unmaximize(m_window);
            } else {
                gtk_window_maximize(m_window);
            }
            return;
        }
        case WindowOperation::IsMaximized:
            done(Json(bool(m_window_state & GDK_WINDOW_STATE_MAXIMIZED)));
            return;
        case WindowOperation::Close:
            done(Json(nullptr));
            // After the answer has been handed over.
            g_idle_add(
                +[](gpointer data) -> gboolean {
                    auto* self = static_cast<GtkBackend*>(data);
                    if (self->m_window) {
                        gtk_widget_destroy(GTK_WIDGET(self->m_window));
                    }
                    return G_SOURCE_REMOVE;
                },
                this);
            return;
        case WindowOperation::StartDragging: {
            auto* press = m_last_press ? reinterpret_cast<GdkEventButton*>(m_last_press) : nullptr;
            if (!press) {
                done(fail("Dragging needs a pressed mouse button."));
                return;
            }
            gtk_window_begin_move_drag(m_window, static_cast<gint>(press->button),
                                       static_cast<gint>(press->x_root),
                                       static_cast<gint>(press->y_root), press->time);
            done(Json(nullptr));
            return;
        }
    }
}

void GtkBackend::remember_press(GdkEventButton* event) {
    if (m_last_press) {
        gdk_event_free(m_last_press);
    }
    m_last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    m_last_press_at = g_get_monotonic_time();
}

bool GtkBackend::on_key_press(GdkEventKey* event) {
    if (!m_app || !m_app_view) {
        return false;
    }
    // In the window's own web view its document handles its keys itself.
    GtkWidget* focus = gtk_window_get_focus(m_window);
    if (!focus || focus == GTK_WIDGET(m_app_view->view())) {
        return false;
    }
    unsigned held = event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK);
    unsigned modifiers = 0;
    if (held & GDK_SHIFT_MASK)
        modifiers |= kShift;
    if (held & GDK_CONTROL_MASK)
        modifiers |= kControl;
    if (held & GDK_MOD1_MASK)
        modifiers |= kAlt;
    guint key = gdk_keyval_to_lower(event->keyval);
    for (const Accelerator& accelerator : m_config.accelerators) {
        if (gdk_keyval_from_name(accelerator.key.c_str()) == key &&
            (accelerator.any_modifiers || accelerator.modifiers == modifiers)) {
            m_app->notify_menu_activation(accelerator.identifier);
            return true;
        }
    }
    return false;
}

Result<int> GtkBackend::create_menu(const std::vector<MenuEntry>& entries) {
    int id = m_next_menu++;
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    int index = 0;
    for (const MenuEntry& entry : entries) {
        GtkWidget* item = nullptr;
        switch (entry.kind) {
            case MenuEntry::Kind::Separator:
                item = gtk_separator_menu_item_new();
                break;
            case MenuEntry::Kind::Text:
                item = gtk_menu_item_new_with_label(entry.text.c_str());
                break;
            case MenuEntry::Kind::Check:
                item = gtk_check_menu_item_new_with_label(entry.text.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
                break;
        }
        gtk_widget_set_sensitive(item, entry.enabled);
        if (entry.kind != MenuEntry::Kind::Separator) {
            g_object_set_data(G_OBJECT(item), "entry", GINT_TO_POINTER(index));
            g_object_set_data(G_OBJECT(item), "menu", GINT_TO_POINTER(id));
            g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, GtkBackend* self) {
                                 // A check item toggles itself when activated; what it shows
                                 // next time is the document's to say.
                                 self->on_menu_activate(
                                     GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "menu")),
                                     GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "entry")));
                             }),
                             this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        ++index;
    }
    gtk_widget_show_all(menu);
    g_object_set_data(G_OBJECT(menu), "menu", GINT_TO_POINTER(id));
    g_signal_connect(
        menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, GtkBackend* self) {
            self->on_menu_deactivate(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(shell), "menu")));
        }),
        this);
    m_menus[id] = NativeMenu{menu, nullptr, false};
    return id;
}

void GtkBackend::on_menu_activate(int menu, int entry) {
    if (m_app) {
        m_app->notify_menu_choice(menu, entry);
    }
}

void GtkBackend::on_menu_deactivate(int menu) {
    // "deactivate" comes before the chosen item's "activate": settle after both.
    struct Settle {
        GtkBackend* self;
        int menu;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            auto* settle = static_cast<Settle*>(data);
            auto it = settle->self->m_menus.find(settle->menu);
            if (it != settle->self->m_menus.end() && it->second.pending) {
                auto done = std::move(it->second.pending);
                it->second.pending = nullptr;
                done(Json(nullptr));
            }
            return G_SOURCE_REMOVE;
        },
        new Settle{this, menu}, +[](gpointer data) { delete static_cast<Settle*>(data); });
}

void GtkBackend::popup_menu(int id, const MenuAnchor& anchor, Reply done) {
    auto it = m_menus.find(id);
    if (it == m_menus.end() || !m_app_view) {
        done(fail("That menu does not exist."));
        return;
    }
    if (it->second.pending) {
        done(fail("That menu is already open."));
        return;
    }
    GtkWidget* view = GTK_WIDGET(m_app_view->view());
    GdkWindow* window = gtk_widget_get_window(view);
    if (!window) {
        done(fail("The window is not shown."));
        return;
    }
    GdkRectangle rect{0, 0, 1, 1};
    if (anchor.at_pointer) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
        int x = 0;
        int y = 0;
        gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &x, &y, nullptr);
        rect.x = x;
        rect.y = y;
    } else {
        rect.x = static_cast<int>(std::lround(anchor.x));
        rect.y = static_cast<int>(std::lround(anchor.y));
    }
    GdkEvent* trigger = nullptr;
    if (m_last_press && g_get_monotonic_time() - m_last_press_at < kPressFreshnessUs) {
        trigger = m_last_press;
    }
    it->second.pending = std::move(done);
    gtk_menu_popup_at_rect(GTK_MENU(it->second.menu), window, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    if (!gtk_widget_get_visible(it->second.menu)) {
        // The menu could not be shown (no pointer grab): settle now rather than never.
        auto pending = std::move(it->second.pending);
        it->second.pending = nullptr;
        pending(Json(nullptr));
    }
}

Status GtkBackend::release_menu(int id) {
    auto it = m_menus.find(id);
    if (it == m_menus.end()) {
        return fail("That menu does not exist.");
    }
    NativeMenu menu = std::move(it->second);
    m_menus.erase(it);
    if (menu.pending) {
        menu.pending(Json(nullptr));
    }
    gtk_widget_destroy(menu.menu);
    g_object_unref(menu.menu);
    return success();
}

}  // namespace framework::gtk
