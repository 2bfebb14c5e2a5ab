/*
 * Joins the application to GTK and WebKit: it builds the window, its own web view and the child
 * views, runs the main loop, and carries events between them and the App. create prepares the
 * process and GTK, start builds everything in order of dependence, and run blocks until the window
 * is destroyed. Callbacks reach the application through m_app, which start sets, and several test
 * it along with m_window and m_app_view, because events can arrive while parts are absent. Child
 * views share the context, the layout and the memory watch with the window's view, and may come
 * from a spare prepared ahead.
 */
#include "framework/gtk/gtk_backend.h"

#include "framework/gtk/close_request.h"
#include "framework/gtk/desktop.h"
#include "framework/gtk/engine_keys.h"
#include "framework/gtk/gtk_download.h"
#include "framework/gtk/gtk_web_view.h"
#include "framework/gtk/log_sink.h"
#include "framework/gtk/main_loop_source.h"
#include "framework/gtk/main_window.h"
#include "framework/gtk/memory_watch.h"
#include "framework/gtk/overlay_layout.h"
#include "framework/gtk/page_icon.h"
#include "framework/gtk/profile.h"
#include "framework/gtk/script_bridge.h"
#include "framework/gtk/ui_thread.h"
#include "framework/log.h"

namespace framework::gtk {
namespace {

// Writes compact JSON. The replace handler puts U+FFFD in place of invalid UTF-8, where the
// default one would throw.
std::string json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The payload travels as a JSON text inside a string literal, so the document parses data,
// never code.
std::string delivery_script(const std::string& event, const Json& payload) {
    // The payload is dumped twice, the second time as a string: event "x" with {"a":1} gives
    // window.__tavrolinHostEvent("x","{\"a\":1}"). Quotes and backslashes in the data are thereby
    // escaped and cannot end the literal.
    return "window.__tavrolinHostEvent(" + json_text(Json(event)) + "," +
           json_text(Json(json_text(payload))) + ")";
}

// Boxes the function so that it fits GLib's single data pointer; free_posted deletes the box.
struct PostedTask {
    std::function<void()> fn;
};

// Removing the source after one run makes GLib call free_posted, which it also does for a source
// destroyed before it ran.
gboolean run_posted(gpointer data) {
    static_cast<PostedTask*>(data)->fn();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<PostedTask*>(data);
}

// Holds a main loop source behind the toolkit-neutral Timer, so the source lives as long as the
// timer its caller keeps.
class GtkTimer final : public Timer {
public:
    explicit GtkTimer(MainLoopSource source) : m_source(std::move(source)) {}

private:
    MainLoopSource m_source;
};

// The one context of every web view: the engine's default one, or, when the configuration limits
// the memory of web processes, one made with those limits (they can be given only at its birth).
GObjectPtr<WebKitWebContext> make_context(const WebProcessMemory& memory) {
    // A limit of 0 means none is configured. The default context belongs to WebKit, so a reference
    // is added to it, while the context made below is new and its reference is taken over.
    if (memory.limit_mib == 0) {
        return GObjectPtr<WebKitWebContext>::ref(webkit_web_context_get_default());
    }
    GPtr<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> settings(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), memory.limit_mib);
    // Each threshold must stay above the one below it, so the highest goes first.
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), memory.strict_threshold);
    webkit_memory_pressure_settings_set_conservative_threshold(settings.get(),
                                                               memory.conservative_threshold);
    webkit_memory_pressure_settings_set_kill_threshold(settings.get(), memory.kill_threshold);
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), memory.poll_seconds);
    return GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(g_object_new(
        WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings.get(), nullptr)));
}

}  // namespace

// The order counts: the log sink comes first so that later steps can log through it, and the
// program name is set before GTK starts, because GTK reads it during initialization. The UI thread
// is marked before the back end is built, since dropping a GObjectPtr checks for that thread.
// Without a display the result is an error and no back end exists.
Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const AppConfig& config) {
    install_log_sink();
    if (!config.program_name.empty()) {
        g_set_prgname(config.program_name.c_str());
        keep_driver_caches_in(cache_folder(config));
    }
    // Without a program name no profile is claimed, and the process counts as the first.
    bool first = config.program_name.empty() || claim_profile(profile_folder(config));
    if (!config.product_name.empty()) {
        g_set_application_name(config.product_name.c_str());
    }
    // Unlike gtk_init, this returns on failure instead of ending the process, so the caller gets a
    // message such as "cannot open display :0", or the bare text when DISPLAY is unset or empty.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(std::string("cannot open display") +
                    (display && *display ? std::string(" ") + display : std::string()));
    }
    mark_ui_thread();
    auto backend = std::unique_ptr<GtkBackend>(new GtkBackend(config));
    backend->m_first_in_profile = first;
    return backend;
}

// The accelerator and menu callbacks are created here but the App is given only in start, so each
// tests m_app before using it.
GtkBackend::GtkBackend(const AppConfig& config)
    : m_config(config),
      m_scheme(m_config),
      m_accelerators(m_config.accelerators),
      m_pointer_accelerators(m_config.pointer_accelerators,
                             [this](const std::string& identifier) {
                                 if (m_app) {
                                     port(*m_app).notify_accelerator(identifier);
                                 }
                             }),
      m_menus([this](int menu, int entry) {
          if (m_app) {
              port(*m_app).notify_menu_choice(menu, entry);
          }
      }) {}

// Takes things down by hand, from what depends on others to what they depend on. Pending lookups,
// the spare's timer and the download signal go early because their callbacks point back here. The
// grips go before the window, from which they must unregister, and the window goes last.
GtkBackend::~GtkBackend() {
    g_cancellable_cancel(m_icon_lookups.get());
    m_spare_due.cancel();
    m_spare.release();
    m_close_request.reset();
    m_downloads.disconnect();
    m_grips.reset();
    m_menus.clear();
    m_app_view.reset();
    m_window.reset();
}

// Each step needs an earlier one: the download signal and the views need the context, and the
// window's view needs the layout that build_window makes. Loading only begins here and goes on in
// the main loop.
Status GtkBackend::start(App& app) {
    m_app = &app;
    set_up_context();
    watch_downloads();
    build_window();
    build_app_view();
    load_app_view();
    // A window with a system frame is resized by that frame, and a fixed one not at all, so only a
    // frameless resizable window gets grips.
    if (!m_config.window.decorations && m_config.window.resizable) {
        m_grips = std::make_unique<EdgeGrips>(m_window->window());
    }
    m_window->show(GTK_WIDGET(m_app_view->view()));
    // Plans the spare without waiting for the document. The plan made when loading finishes then
    // does nothing if this one is still pending or has already produced a spare.
    if (m_config.spare_child.with_window) {
        plan_spare(m_config.spare_child.after_start);
    }
    return success();
}

void GtkBackend::set_up_context() {
    m_drawing = drawing_mode_for_this_system();
    m_context = make_context(m_config.web_process_memory);
    const WebProcessMemory& memory = m_config.web_process_memory;
    // The threshold is a fraction of the limit, turned from MiB into bytes by the shift: a limit
    // of 1000 and a threshold of 0.5 give 500 MiB, or 524288000 bytes. The cast cuts a fraction of
    // a MiB before the shift.
    m_memory_watch = std::make_shared<MemoryWatch>(
        static_cast<std::uint64_t>(memory.limit_mib * memory.kill_threshold) << 20,
        memory.watch_every);
    set_up_cookies(m_context.get(), m_config.cookies, profile_folder(m_config));
    keep_icons_in(m_context.get(), icon_folder(m_config));
    m_scheme.register_on(m_context.get());
}

// Before start there is no context to ask, and the answer is an empty snapshot rather than an
// error. Lookups share one cancellable, which the destructor cancels.
void GtkBackend::site_icon(const std::string& page_url, SnapshotReply done) {
    if (!m_context) {
        done(std::optional<Snapshot>());
        return;
    }
    look_up_icon(m_context.get(), page_url, m_icon_lookups.get(), std::move(done));
}

void GtkBackend::watch_downloads() {
    // Every download of the context comes here, whatever began it, so that none takes the
    // engine's silent default.
    m_downloads =
        SignalConnection(m_context.get(), "download-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download,
                                        GtkBackend* self) { self->on_download_started(download); }),
                         this);
}

void GtkBackend::on_download_started(WebKitDownload* native_download) {
    // Wrapped before any test, so that each early return drops the wrapper and with it the
    // download.
    auto download = std::make_shared<GtkDownload>(native_download);
    WebKitWebView* origin = webkit_download_get_web_view(native_download);
    if (!m_app || !origin) {
        return;
    }
    for (const auto& label : m_app->labels()) {
        auto view = std::static_pointer_cast<GtkWebView>(m_app->web_view(label));
        // WebKit names only its native view, so the owner is found by comparing pointers over the
        // registered labels. The window's own view is passed over by the child test.
        if (view && view->child() && view->view() == origin) {
            view->start_download(std::move(download));
            return;
        }
    }
    // From the window's own view, or one already gone: dropped here, and so cancelled.
}

// The layout comes first because its widget becomes the window's content. The events capture this
// object, which holds the window and resets it in its destructor.
void GtkBackend::build_window() {
    m_layout = std::make_unique<OverlayLayout>();
    MainWindow::Events events;
    events.destroyed = [this] { on_window_destroyed(); };
    events.key_pressed = [this](const GdkEventKey& event) { return on_key_press(event); };
    events.close_asked = [this] { on_close_asked(); };
    events.maximized_changed = [this] { on_maximized_changed(); };
    events.key_left = [this](const GdkEventKey& event) { return on_key_left(event); };
    m_window = std::make_unique<MainWindow>(m_config.window, m_layout->widget(), std::move(events));
}

void GtkBackend::build_app_view() {
    const WindowConfig& window = m_config.window;
    // Made before the view, since WebKit accepts a content manager only while a view is being
    // constructed.
    m_bridge = std::make_unique<ScriptBridge>(port(*m_app), window.label);
    auto view = GObjectPtr<WebKitWebView>::ref(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
                                     "user-content-manager", m_bridge->content(), nullptr)));
    // Set before the first load, like the background below, so the document is drawn this way from
    // its start.
    apply_drawing_mode(view.get(), m_drawing);
    if (window.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view.get(), &clear);
    }
    // The native view is moved into the wrapper here; from now on it must be reached through
    // m_app_view, as the local pointer is empty.
    m_app_view =
        std::make_shared<GtkWebView>(window.label, std::move(view), GtkWebView::Kind::Window,
                                     WebViewConfig{}, nullptr, m_memory_watch);
    m_app_view->connect("load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, GtkBackend* self) {
                            self->on_app_view_load(event);
                        }),
                        this);
    m_press.watch(*m_app_view);
    // The window shows the application's own document and nothing else: a page's link dropped
    // on it, or a navigation from anywhere, would put that page over the whole chrome.
    gtk_drag_dest_unset(GTK_WIDGET(m_app_view->view()));
    m_app_view->connect("decide-policy",
                        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) -> gboolean {
                            // Responses are left to WebKit's default. They must leave here also
                            // because the cast below holds only for navigation and new-window
                            // decisions.
                            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
                                return FALSE;
                            }
                            WebKitNavigationAction* action =
                                webkit_navigation_policy_decision_get_navigation_action(
                                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                            const char* uri = webkit_uri_request_get_uri(
                                webkit_navigation_action_get_request(action));
                            // A navigation to an application address goes ahead; other addresses
                            // and requests for a new window are ignored. TRUE tells WebKit that
                            // the decision has been made.
                            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                                AppScheme::is_app_address(uri)) {
                                webkit_policy_decision_use(decision);
                            } else {
                                webkit_policy_decision_ignore(decision);
                            }
                            return TRUE;
                        }),
                        nullptr);
    m_pointer_accelerators.watch(*m_app_view);
    // The document never opens windows of its own.
    m_app_view->connect("create",
                        G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                       gpointer) -> GtkWidget* { return nullptr; }),
                        nullptr);
    m_app_view->connect("web-process-terminated",
                        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       GtkBackend* self) { self->on_app_view_gone(reason); }),
                        this);
    m_layout->set_main(GTK_WIDGET(m_app_view->view()));
    m_scheme.serve_to(m_app_view->view());
    m_bridge->serve(m_app_view->view());
    // Registered once its handlers, scheme and bridge are in place, so the application meets a
    // view that is ready to be used.
    port(*m_app).register_web_view(m_app_view);
}

// Used for the first load and again when the web process has ended.
void GtkBackend::load_app_view() {
    std::string uri = AppScheme::address(m_config.window.content);
    webkit_web_view_load_uri(m_app_view->view(), uri.c_str());
}

int GtkBackend::run() {
    // A window destroyed before this point found m_running false and asked no loop to quit, so
    // entering gtk_main now would wait for a quit that never comes.
    if (!window()) {
        return 0;
    }
    m_running = true;
    gtk_main();
    m_running = false;
    return 0;
}

bool GtkBackend::on_ui_thread() const {
    return gtk::on_ui_thread();
}

void GtkBackend::post_to_ui(std::function<void()> task) {
    // Dropping the task unrun (the loop is gone) destroys it, which breaks its promise. A posted
    // task holds nothing of the back end, so it may outlive it.
    if (on_ui_thread()) {
        // On the UI thread GLib usually runs the task inside this call, because the thread can
        // hold the default context. Callers must therefore expect its effects before post_to_ui
        // returns.
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted,
                                   new PostedTask{std::move(task)}, free_posted);
        return;
    }
    // Never run here: a worker would otherwise take a context nobody holds (a loop spun by
    // iterations rather than run) and call the engine from its own thread.
    post_to_ui_later(std::move(task));
}

void GtkBackend::post_to_ui_later(std::function<void()> task) {
    GSource* source = g_idle_source_new();
    // Raised from the idle priority, at which a steady stream of events and redraws could keep the
    // task waiting.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_posted, new PostedTask{std::move(task)}, free_posted);
    g_source_attach(source, nullptr);
    // The context took its own reference when the source was attached, so only the creator's is
    // dropped.
    g_source_unref(source);
}

GtkWindow* GtkBackend::window() const {
    return m_window ? m_window->window() : nullptr;
}

// The cast holds because the views this back end makes, in build_app_view and create_child, are
// GtkWebViews.
WebKitWebView* GtkBackend::native(const WebView& view) const {
    return static_cast<const GtkWebView&>(view).view();
}

// Hides the window at once, so the user sees the close take effect while the document still gets
// its event. Asking again during the wait changes nothing. If the document does not listen for the
// event, the window closes directly; otherwise the CloseRequest closes it once the script has run
// or kCloseWait is over.
void GtkBackend::on_close_asked() {
    if (m_close_request) {
        return;
    }
    m_window->hide();
    if (!m_app || !m_app_view || !m_app->listens(m_app_view->label(), kWindowClosingEvent)) {
        m_window->close();
        return;
    }
    m_close_request = std::make_unique<CloseRequest>(
        m_app_view->view(), delivery_script(kWindowClosingEvent, Json(nullptr)), kCloseWait,
        [this] { m_window->close(); });
}

// Lets go of what refers to the window's widgets before the loop is told to stop. The spare's
// timer is cancelled before the spare is released, so that no new one is prepared, and the views
// are unregistered before this object drops its own hold on the main one.
void GtkBackend::on_window_destroyed() {
    m_close_request.reset();
    m_spare_due.cancel();
    m_spare.release();
    if (m_app) {
        for (const auto& label : m_app->labels()) {
            port(*m_app).unregister_web_view(label);
        }
    }
    m_scheme.serve_to(nullptr);
    if (m_bridge) {
        m_bridge->serve(nullptr);
    }
    m_app_view.reset();
    if (m_layout) {
        m_layout->clear();
    }
    // GTK complains when asked to quit without a loop, as when the window goes before run was
    // entered.
    if (m_running) {
        gtk_main_quit();
    }
}

void GtkBackend::on_app_view_gone(WebKitWebProcessTerminationReason reason) {
    if (!m_app_view) {
        return;
    }
    log::info("The web process of \"" + m_app_view->label() + "\" ended: " +
              GtkWebView::describe(GtkWebView::process_end(reason, m_memory_watch.get())) + ".");
    // A window without its document is dead: load it again, which also ends every child view.
    load_app_view();
}

void GtkBackend::on_app_view_load(WebKitLoadEvent event) {
    if (!m_app || !m_app_view) {
        return;
    }
    // The old document's state is forgotten before the start is announced, so whatever the
    // application sets up in answer to the announcement survives. Redirected and committed loads
    // are not passed on.
    if (event == WEBKIT_LOAD_STARTED) {
        // A new document drops whatever the old one subscribed to and made.
        port(*m_app).forget_document(m_app_view->label());
        port(*m_app).notify_page_load(m_app_view->label(), LoadEvent::Started);
    } else if (event == WEBKIT_LOAD_FINISHED) {
        port(*m_app).notify_page_load(m_app_view->label(), LoadEvent::Finished);
        // Runs at the end of every load, reloads included; plan_spare does nothing when a spare is
        // kept or due.
        plan_spare(m_config.spare_child.after_start);
    }
}

void GtkBackend::on_maximized_changed() {
    if (!m_app_view) {
        return;
    }
    // The document asks for the state on its resize event; one more, now that the state has
    // landed, makes its newest question the one that reads it.
    static constexpr char kScript[] = "window.dispatchEvent(new Event('resize'))";
    // The length is given without the terminating null, which sizeof counts. No callback is
    // passed, so the outcome of the script is not looked at.
    webkit_web_view_evaluate_javascript(m_app_view->view(), kScript, sizeof kScript - 1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// True also when the focus is on a widget that is not a web view. Its tests let the key handlers
// use m_app and the window without testing them again.
bool GtkBackend::child_has_focus() const {
    if (!m_app || !m_app_view || !window()) {
        return false;
    }
    // In the window's own web view its document handles its keys itself.
    GtkWidget* focus = gtk_window_get_focus(window());
    return focus && focus != GTK_WIDGET(m_app_view->view());
}

// Matches only the accelerators of the Before pass. Returning true uses the key up; otherwise it
// goes on, and on_key_left can match it against those of the Left pass.
bool GtkBackend::on_key_press(const GdkEventKey& event) {
    if (!child_has_focus()) {
        return false;
    }
    if (const std::string* identifier = m_accelerators.match(event, Accelerators::Pass::Before)) {
        port(*m_app).notify_accelerator(*identifier);
        return true;
    }
    return false;
}

bool GtkBackend::on_key_left(const GdkEventKey& event) {
    if (!child_has_focus()) {
        return false;
    }
    if (const std::string* identifier = m_accelerators.match(event, Accelerators::Pass::Left)) {
        port(*m_app).notify_accelerator(*identifier);
        return true;
    }
    GtkWidget* focus = gtk_window_get_focus(window());
    // The focused widget may be something other than a web view; null then makes the scroll helper
    // return false, and the key stays unused.
    return scroll_to_edge_for_key(WEBKIT_IS_WEB_VIEW(focus) ? WEBKIT_WEB_VIEW(focus) : nullptr,
                                  event);
}

// There is one window, so its label is the only one accepted. Scripts, settings and hooks are all
// in place before the view navigates, so that they apply to its first page, and navigation comes
// last, once the view has its bounds and its place in the layout.
Result<std::shared_ptr<WebView>> GtkBackend::create_child(App& app, const std::string& window_label,
                                                          WebViewConfig config,
                                                          const Rect& bounds) {
    if (!window() || !m_app_view || window_label != m_app_view->label()) {
        return fail("There is no window labelled \"" + window_label + "\".");
    }
    auto [web_view, content] = child_parts();
    if (!config.main_frame_script.empty()) {
        // Runs in the top frame only, before the page's own scripts. The content manager keeps its
        // own reference, so this one may go at the end of the block.
        GPtr<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
            config.main_frame_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    if (config.new_window) {
        // Every window.open reaches "create", where the hook decides and can say it refused; the
        // engine's own refusal of one without a gesture would pass in silence.
        webkit_settings_set_javascript_can_open_windows_automatically(
            webkit_web_view_get_settings(web_view.get()), TRUE);
    }
    // Copied first, because config is moved into the view below and its strings cannot be relied
    // on after that.
    std::string label = config.label;
    std::string url = config.url;
    auto view = std::make_shared<GtkWebView>(label, std::move(web_view), GtkWebView::Kind::Child,
                                             std::move(config), m_layout.get(), m_memory_watch);
    view->connect_hooks(port(app));
    // A page's right click opens a native menu; GtkMenu wants that press as its trigger.
    m_press.watch(*view);
    m_pointer_accelerators.watch(*view);

    if (auto placed = view->set_bounds(bounds); !placed) {
        return fail(placed.error());
    }
    GtkWidget* widget = GTK_WIDGET(view->view());
    // A spare waits in the layout already.
    if (!gtk_widget_get_parent(widget)) {
        m_layout->add(widget);
    }
    gtk_widget_show(widget);
    // The view added to the layout would otherwise cover the grips and take their presses.
    if (m_grips) {
        m_grips->raise();
    }
    if (!url.empty()) {
        (void)view->navigate(url);
    }
    return std::shared_ptr<WebView>(view);
}

SpareView::Parts GtkBackend::child_parts() {
    // The next spare is planned after the take, since plan_spare does nothing while one is kept.
    // When none is at hand, a view is built on the spot and a spare is planned all the same, so
    // that the next child may find one.
    if (auto spare = m_spare.take()) {
        plan_spare(m_config.spare_child.after_use);
        return std::move(*spare);
    }
    plan_spare(m_config.spare_child.after_use);
    // Each view has a content manager of its own, since a script message does not name its
    // sender; a child's has no message handler at all.
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // The content manager came as a full reference and was adopted, but a new widget is floating,
    // so ref sinks it to make this pointer its owner.
    auto view = GObjectPtr<WebKitWebView>::ref(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
                                     "user-content-manager", content.get(), nullptr)));
    apply_drawing_mode(view.get(), m_drawing);
    return {std::move(view), std::move(content)};
}

void GtkBackend::plan_spare(std::chrono::milliseconds delay) {
    // At most one spare exists or is due at a time, so repeated calls neither stack up timers nor
    // push back a delay that is already running.
    if (!m_config.spare_child.keep || !window() || m_spare.kept() || m_spare_due.pending()) {
        return;
    }
    // From the event loop, after the work that asked for it, such as the page a taken spare
    // was given.
    m_spare_due = MainLoopSource::timeout(delay, [this] {
        // The window is tested again once the delay is over, because the spare is prepared in its
        // layout.
        if (window()) {
            m_spare.prepare(m_context.get(), m_drawing, m_layout.get());
        }
    });
}

// Takes the widget out of the layout; the reference held by the view's wrapper is not touched. The
// window's own view is refused, since the window has no other document to show.
Status GtkBackend::destroy(WebView& view) {
    auto& gtk_view = static_cast<GtkWebView&>(view);
    if (!gtk_view.child()) {
        return fail("The window's own web view closes with the window.");
    }
    m_layout->remove(GTK_WIDGET(gtk_view.view()));
    return success();
}

// Sends the event and does not wait: without a callback, an error in the document's handler is not
// reported back.
void GtkBackend::deliver(WebView& target, const std::string& event, const Json& payload) {
    std::string script = delivery_script(event, payload);
    webkit_web_view_evaluate_javascript(native(target), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// The reply is given here when the window has gone; otherwise it passes to the window, along with
// the last press, which a move or resize by the pointer starts from.
void GtkBackend::window_operation(WindowOperation operation, Reply done) {
    if (!m_window) {
        done(fail("The window is closed."));
        return;
    }
    m_window->operate(operation, m_press, std::move(done));
}

Result<int> GtkBackend::create_menu(const std::vector<MenuEntry>& entries) {
    return m_menus.create(entries);
}

void GtkBackend::popup_menu(int menu, const MenuAnchor& anchor, Reply done) {
    // The window's view is the widget the menu is anchored to, even when the press was in a child.
    // After the window has gone this is null, and the menus receive it as such.
    GtkWidget* widget = m_app_view ? GTK_WIDGET(m_app_view->view()) : nullptr;
    m_menus.popup(menu, widget, anchor, m_press.fresh(), std::move(done));
}

Status GtkBackend::release_menu(int menu) {
    return m_menus.release(menu);
}

// The task belongs to the source inside the returned timer, so the caller must keep the timer for
// as long as the task is wanted.
std::unique_ptr<Timer> GtkBackend::after(std::chrono::milliseconds delay,
                                         std::function<void()> task) {
    return std::make_unique<GtkTimer>(MainLoopSource::timeout(delay, std::move(task)));
}

std::string GtkBackend::download_folder() const {
    return user_download_folder();
}

// The reply comes before this returns when no URI can be made from the path, and otherwise later,
// from the main loop.
void GtkBackend::open_file(const std::string& path, Reply done) {
    open_with_default_program(path, std::move(done));
}

// A file manager that fails is not reported as such: the reply then tells how opening the
// containing folder went.
void GtkBackend::show_file(const std::string& path, Reply done) {
    show_in_file_manager(path, std::move(done));
}

}  // namespace framework::gtk
