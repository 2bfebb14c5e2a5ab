#include "framework/gtk/gtk_web_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "framework/app.h"
#include "framework/config.h"
#include "framework/gtk/accelerators.h"
#include "framework/gtk/gtk_download.h"
#include "framework/gtk/link_menu.h"
#include "framework/gtk/load_reports.h"
#include "framework/gtk/memory_watch.h"
#include "framework/gtk/overlay_layout.h"
#include "framework/gtk/page_requests.h"
#include "framework/gtk/snapshot.h"
#include "framework/log.h"

namespace framework::gtk {
namespace {

// Compares only the start of the address and ignores case, so "DATA:text/html,x" matches "data:"
// on its first five characters. The address must not be null.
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

// Tells whether the server asks for the response to be saved. A response without HTTP headers, or
// without a readable Content-Disposition, counts as one to show.
bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    char* disposition = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
        return false;
    }
    // libsoup hands back the bare type without its parameters, so 'Attachment; filename="a.pdf"'
    // compares as "Attachment". The string is the caller's own copy and has to be freed on this
    // path.
    bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

// Searches wrap, so a move past the last match goes on from the first. Ignoring case is a flag to
// add, not one to leave out, hence the inverted test.
guint32 find_options(bool match_case) {
    guint32 options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (!match_case) {
        options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
    }
    return options;
}

}  // namespace

// Connects no signals: the hooks need shared_from_this, which works only once a shared_ptr owns
// the finished object. That is why connect_hooks is a separate step. The layout is a plain pointer
// that is not owned here and may be null.
GtkWebView::GtkWebView(std::string label, GObjectPtr<WebKitWebView> view, Kind kind,
                       WebViewConfig config, OverlayLayout* layout,
                       std::shared_ptr<const MemoryWatch> memory_watch)
    : WebView(std::move(label)),
      m_view(std::move(view)),
      m_kind(kind),
      m_config(std::move(config)),
      m_layout(layout),
      m_memory_watch(std::move(memory_watch)) {}

GtkWebView::~GtkWebView() {
    expect_ui_thread("A web view");
    // Snapshots still under way were started with this cancellable, so they are told to give up
    // before the view goes.
    g_cancellable_cancel(m_snapshots.get());
    // The handlers carry a plain pointer to this object. They are dropped here, while the members
    // they use are still whole.
    m_signals.clear();
}

// Keeps the connection in m_signals, so it lasts until the destructor clears them. The data
// pointer is handed on as it is and must stay valid for that long.
void GtkWebView::connect(const char* signal, GCallback handler, gpointer data) {
    m_signals.emplace_back(m_view.get(), signal, handler, data);
}

// Translates the engine's reason, with a second look at crashes: a crash counts as out of memory
// when the memory watch says it stopped a process lately. Without a watch, a crash stays a crash.
ProcessEnd GtkWebView::process_end(WebKitWebProcessTerminationReason reason,
                                   const MemoryWatch* memory_watch) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return ProcessEnd::OutOfMemory;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return ProcessEnd::Ended;
        case WEBKIT_WEB_PROCESS_CRASHED:
            break;
    }
    return memory_watch && memory_watch->stopped_one_lately() ? ProcessEnd::OutOfMemory
                                                              : ProcessEnd::Crashed;
}

// The words finish the log sentence in process_gone, as in 'The web process of "main" ended: it
// crashed.'
const char* GtkWebView::describe(ProcessEnd end) {
    switch (end) {
        case ProcessEnd::OutOfMemory:
            return "it used too much memory";
        case ProcessEnd::Ended:
            return "it was ended";
        case ProcessEnd::Crashed:
            break;
    }
    return "it crashed";
}

// Call it once, after a shared_ptr owns the view: a second call would attach the handlers again
// and report things twice. The stored port also tells history_step_pending that commits are being
// heard.
void GtkWebView::connect_hooks(BackendPort port) {
    m_port = port;
    connect("decide-policy",
            G_CALLBACK(
                +[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                    GtkWebView* self) -> gboolean { return self->decide_policy(decision, type); }),
            this);
    // Returning null refuses the new window, so the page gets none, and the address goes to the
    // new_window hook instead.
    connect("create",
            G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action,
                           GtkWebView* self) -> GtkWidget* {
                self->new_window(action);
                return nullptr;
            }),
            this);
    connect("load-changed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, GtkWebView* self) {
                self->load_changed(event);
                if (event == WEBKIT_LOAD_COMMITTED) {
                    self->history_step_done();
                }
            }),
            this);
    // A history step that fails or is stopped may end without a commit. The end of loading settles
    // it too, so a step or reload waiting behind it is not left hanging.
    connect("notify::is-loading",
            G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, GtkWebView* self) {
                if (!webkit_web_view_is_loading(view)) {
                    self->history_step_done();
                }
            }),
            this);
    connect("notify::title", G_CALLBACK(+[](WebKitWebView*, GParamSpec*, GtkWebView* self) {
                self->title_changed();
            }),
            this);
    // The callback holds a weak pointer, because m_icons is a member of the view: a strong one
    // kept there would make the view own itself.
    if (m_config.icon_changed) {
        std::weak_ptr<GtkWebView> weak = shared_from_this();
        m_icons.emplace(m_view.get(), [weak](const std::optional<Snapshot>& icon) {
            if (auto view = weak.lock()) {
                view->m_config.icon_changed(icon);
            }
        });
    }
    connect("mouse-target-changed",
            G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, GtkWebView* self) {
                self->target_changed(hit);
            }),
            this);
    // The engine says nothing when the pointer leaves the view for the chrome.
    connect("leave-notify-event",
            G_CALLBACK(+[](WebKitWebView*, GdkEventCrossing* event, GtkWebView* self) -> gboolean {
                // GDK_NOTIFY_INFERIOR means that the pointer went into a child window of the view
                // and is still inside it, so the hovered link stands.
                if (event->detail != GDK_NOTIFY_INFERIOR) {
                    self->link_left();
                }
                return FALSE;
            }),
            this);
    // What the user does in the view, before the page hears of it.
    connect("button-press-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, GtkWebView* self) -> gboolean {
                // A press or key renews the general mark and a right press its own mark as well,
                // so take_gesture_impl can spend one and leave the other. Returning FALSE lets the
                // event travel on to the page.
                self->m_input.made();
                if (event->button == GDK_BUTTON_SECONDARY) {
                    self->m_right_press.made();
                }
                return FALSE;
            }),
            this);
    connect("key-press-event",
            G_CALLBACK(+[](GtkWidget*, GdkEventKey*, GtkWebView* self) -> gboolean {
                self->m_input.made();
                return FALSE;
            }),
            this);
    connect("print",
            G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, GtkWebView* self) -> gboolean {
                // True stops the engine's own print dialog.
                auto keep = self->shared_from_this();
                // Without a hook the engine's dialog opens. With one, its answer decides: true
                // lets the dialog open, false stops it.
                const auto& allow = self->m_config.print_request;
                return allow && !allow();
            }),
            this);
    connect("load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                           GtkWebView* self) -> gboolean { return self->load_failed(uri, error); }),
            this);
    connect("load-failed-with-tls-errors",
            G_CALLBACK(+[](WebKitWebView*, const char* uri, GTlsCertificate* certificate,
                           GTlsCertificateFlags errors, GtkWebView* self) -> gboolean {
                return self->tls_failed(uri, certificate, errors);
            }),
            this);
    connect("permission-request",
            G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, GtkWebView* self)
                           -> gboolean { return self->permission_requested(request); }),
            this);
    connect("script-dialog",
            G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog,
                           GtkWebView* self) -> gboolean { return self->script_dialog(dialog); }),
            this);
    connect("web-process-terminated",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                           GtkWebView* self) { self->process_gone(reason); }),
            this);
    // Before the engine's own handlers: a press or a key is what a user gesture is made of.
    auto input = G_CALLBACK(+[](GtkWidget*, GdkEvent*, GtkWebView* self) -> gboolean {
        // The origin records need to know of the input before the engine acts on it, since a
        // navigation or download may follow from it.
        self->m_origins.input();
        return FALSE;
    });
    connect("button-press-event", input, this);
    connect("key-press-event", input, this);
    connect("context-menu",
            G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                           WebKitHitTestResult* hit, GtkWebView* self) -> gboolean {
                self->context_menu(menu, hit);
                // FALSE lets the engine show the menu, with the changes context_menu has just made
                // to it.
                return FALSE;
            }),
            this);
}

// Adds the configured link entries to the engine's menu. A menu entry can be chosen after the view
// has closed, so both callbacks hold weak pointers and do nothing once it is gone.
void GtkWebView::context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    auto self = shared_from_this();
    std::weak_ptr<GtkWebView> weak = self;
    LinkMenuEdit edit;
    edit.entries = m_config.link_menu;
    edit.chosen = [weak](const std::string& id, const std::string& link) {
        if (auto view = weak.lock()) {
            view->link_entry_chosen(id, link);
        }
    };
    // Saving from the menu is recorded like download_impl's request, so that start_download finds
    // where the address came from instead of laying it to the page.
    edit.saving = [weak](const std::string& url) {
        if (auto view = weak.lock()) {
            view->m_origins.program_download(url);
        }
    };
    edit_context_menu(menu, hit, edit);
}

void GtkWebView::link_entry_chosen(const std::string& id, const std::string& link) {
    auto self = shared_from_this();
    if (m_config.link_menu_chosen) {
        m_config.link_menu_chosen(id, link);
    }
}

// Hands a download that the engine has begun to the host, together with who started it. That
// answer comes from m_origins, which navigations, responses and the program's own calls have
// filled beforehand.
void GtkWebView::start_download(std::shared_ptr<GtkDownload> download) {
    auto self = shared_from_this();
    if (!m_config.download_started) {
        // Dropped, and so cancelled: a view nobody asked to download for downloads nothing.
        return;
    }
    WebKitURIRequest* request = webkit_download_get_request(download->native());
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // Looks at the parents too: a view inside a hidden container does not count as shown.
    bool shown = gtk_widget_is_visible(GTK_WIDGET(m_view.get()));
    // Worked out before the download is moved away, because the address belongs to the download's
    // request.
    DownloadStart start = m_origins.origin(uri ? uri : "", shown);
    m_config.download_started(std::move(download), start);
}

// Returns false to let the engine show the response, true once it has been dropped or turned into
// a download. An HTML page marked as an attachment is saved, and so is a type the engine cannot
// display, even without such a mark.
bool GtkWebView::decide_response(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    bool saved = is_attachment(response) ||
                 !webkit_response_policy_decision_is_mime_type_supported(decision);
    if (!saved) {
        // Shown, as the engine would.
        return false;
    }
    auto* policy = WEBKIT_POLICY_DECISION(decision);
    // With nobody to take the download, the response is dropped here instead of starting a
    // transfer that start_download would throw away.
    if (!m_config.download_started) {
        webkit_policy_decision_ignore(policy);
        return true;
    }
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    // Recorded before the decision below, because the download that it sets off is matched against
    // this record by address.
    m_origins.response_download(
        uri ? uri : "", webkit_response_policy_decision_is_main_frame_main_resource(decision));
    webkit_policy_decision_download(policy);
    return true;
}

// Answers the engine's three kinds of question: a new window, a response, and otherwise a
// navigation. True means that the decision has been used or ignored here; false leaves it to the
// engine's default.
bool GtkWebView::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // A hook may close this view; it stays whole until the handler is done.
    auto self = shared_from_this();
    const auto& filter = m_config.navigation_filter;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link that a modifier sends to a new window is the user's, not the page's.
        if (link_clicked(webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision)))) {
            webkit_policy_decision_ignore(decision);
            return true;
        }
        // Let WebKit ask "create", which refuses the window and reports the address once.
        webkit_policy_decision_use(decision);
        return true;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // For the main resource the filter is asked again, which catches an address like data:
        // that the navigation step let through for the sake of frames.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
            const char* uri = webkit_uri_request_get_uri(request);
            const char* method = webkit_uri_request_get_http_method(request);
            // Noted between the start of the load, which clears the flag, and the commit, which
            // passes it on in LoadCommit.
            m_form_submission = method && g_ascii_strcasecmp(method, "POST") == 0;
            if (uri && filter && !filter(uri)) {
                webkit_policy_decision_ignore(decision);
                return true;
            }
        }
        return decide_response(response);
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Recorded ahead of the filter's answer, so the origin records also hold navigations that are
    // refused below.
    if (uri) {
        m_origins.navigation(uri, webkit_navigation_action_is_user_gesture(action),
                             webkit_navigation_action_is_redirect(action));
    }
    // With no filter or no address there is nothing to judge, and the engine's default stands.
    if (!uri || !filter) {
        return false;
    }
    // The host may take the click for itself, for example to open the link elsewhere. The page
    // then stays, and the filter is not asked.
    if (link_clicked(action)) {
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (filter(uri)) {
        webkit_policy_decision_use(decision);
    } else if (is_frame_loadable_scheme(uri)) {
        // The last eight such addresses are kept, and a ninth pushes out the oldest. load_changed
        // looks a top-level load up here to tell one that was asked for from one the engine began
        // by itself.
        constexpr std::size_t kAsked = 8;
        m_asked_frame_uris.emplace_back(uri);
        if (m_asked_frame_uris.size() > kAsked) {
            m_asked_frame_uris.pop_front();
        }
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return true;
}

void GtkWebView::new_window(WebKitNavigationAction* action) {
    auto self = shared_from_this();
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && m_config.new_window) {
        m_config.new_window(uri);
    }
}

// Offers a click on a link to the host and returns whether the host took it. Script navigations
// and loads without a user gesture are turned away before the hook is asked.
bool GtkWebView::link_clicked(WebKitNavigationAction* action) {
    if (!m_config.link_clicked || !webkit_navigation_action_is_user_gesture(action) ||
        webkit_navigation_action_get_navigation_type(action) !=
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        return false;
    }
    // Button 2 is offered with or without modifiers, and button 1 only with one: Ctrl and button 1
    // reach the hook, while button 1 with modifiers 0 returns false below. Other buttons are not
    // offered.
    LinkClick click;
    click.button = webkit_navigation_action_get_mouse_button(action);
    click.modifiers = modifiers_of(webkit_navigation_action_get_modifiers(action));
    // A plain primary click is the page's own navigation.
    if (click.button != 2 && (click.button != 1 || click.modifiers == 0)) {
        return false;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) {
        return false;
    }
    click.url = uri;
    return m_config.link_clicked(click);
}

// Works in a fixed order: first it turns away addresses that only frames may hold, then it updates
// the state of the load, and last it tells the hooks and the port. A load turned away by an early
// return changes none of the flags and is not reported.
void GtkWebView::load_changed(WebKitLoadEvent event) {
    auto self = shared_from_this();
    WebKitWebView* web_view = m_view.get();
    const char* uri = webkit_web_view_get_uri(web_view);
    if (event == WEBKIT_LOAD_STARTED && uri && m_config.navigation_filter &&
        !m_config.navigation_filter(uri) && is_frame_loadable_scheme(uri)) {
        // A top-level load of an address that only frames may hold. One the page asked for is
        // stopped, and the page stays. One the engine starts by itself follows a redirect that
        // the network layer left to it (to data:, say), after it committed the redirect's own
        // empty document: the page is gone already, so the stand-in shows, as it does when the
        // stop comes too late and the load commits.
        bool asked = std::find(m_asked_frame_uris.begin(), m_asked_frame_uris.end(), uri) !=
                     m_asked_frame_uris.end();
        if (!asked && m_stand_in == StandIn::None && !m_config.refused_page.empty()) {
            show_stand_in(m_config.refused_page,
                          m_allowed_uri.empty() ? "about:blank" : m_allowed_uri.c_str(), false);
        } else {
            webkit_web_view_stop_loading(web_view);
        }
        return;
    }
    if (event == WEBKIT_LOAD_COMMITTED && uri && m_config.navigation_filter) {
        // Checked again here: about:srcdoc and the like reach the top level without the
        // filter's say, and stopping them as they start does not always hold.
        if (m_config.navigation_filter(uri)) {
            m_allowed_uri = uri;
        } else if (m_stand_in == StandIn::None && !m_config.refused_page.empty()) {
            show_stand_in(m_config.refused_page,
                          m_allowed_uri.empty() ? "about:blank" : m_allowed_uri.c_str(), false);
            return;
        }
    }
    // A new load begins with clean flags. The failed certificate goes as well, so it can be
    // allowed only until the next load starts.
    if (event == WEBKIT_LOAD_STARTED) {
        m_origins.main_load_started(uri ? uri : "");
        m_stopped = false;
        m_load_failed = false;
        m_form_submission = false;
        m_failed_certificate.reset();
        m_stand_in = m_stand_in == StandIn::Asked ? StandIn::Shown : StandIn::None;
    } else if (event == WEBKIT_LOAD_FINISHED && m_history) {
        if (m_stand_in == StandIn::Shown) {
            webkit_web_view_restore_session_state(web_view, m_history.get());
        }
        m_history.reset();
    }
    // page_load hears of the commit first, then load_committed with the details of the connection.
    if (event == WEBKIT_LOAD_COMMITTED) {
        if (m_config.page_load) {
            m_config.page_load(LoadEvent::Committed, uri ? uri : "");
        }
        committed();
        return;
    }
    // A redirect event has no counterpart in LoadEvent and ends here.
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    LoadEvent kind = event == WEBKIT_LOAD_STARTED ? LoadEvent::Started : LoadEvent::Finished;
    // A failure was reported in its place.
    bool failed = kind == LoadEvent::Finished && m_load_failed;
    if (m_config.page_load && !failed) {
        m_config.page_load(kind, uri ? uri : "");
    }
    // The port is told of the finish even when the load failed, unlike the page_load hook above.
    if (m_port) {
        m_port->notify_page_load(label(), kind);
    }
    // A stopped load leaves the page that stays, or none, with a title the engine does not
    // announce again: whoever showed a title for the stopped one hears the real one.
    if (kind == LoadEvent::Finished && m_stopped) {
        m_stopped = false;
        title_changed();
    }
}

// A page without a title is reported as an empty string. load_changed also calls this after a
// stopped load.
void GtkWebView::title_changed() {
    auto self = shared_from_this();
    if (m_config.title_changed) {
        const char* title = webkit_web_view_get_title(m_view.get());
        m_config.title_changed(title ? title : "");
    }
}

void GtkWebView::link_left() {
    report_link("");
}

void GtkWebView::target_changed(WebKitHitTestResult* hit) {
    const char* uri = webkit_hit_test_result_context_is_link(hit)
                          ? webkit_hit_test_result_get_link_uri(hit)
                          : nullptr;
    report_link(uri ? uri : "");
}

// Going from no link to "a", staying on "a" and then leaving gives two calls of the hook: "a" and
// "". The new link is stored before the call, so a hook that leads back here does not report it
// twice.
void GtkWebView::report_link(std::string link) {
    // The engine reports every move over the page; the hook hears only a change of link.
    if (link == m_hovered_link) {
        return;
    }
    m_hovered_link = std::move(link);
    if (m_config.link_hovered) {
        auto self = shared_from_this();
        m_config.link_hovered(m_hovered_link);
    }
}

// Logs the end and, when the configuration has a page for this kind of end, shows it in place of
// the lost one. A view that had no address yet has nothing to replace and stays as it is.
void GtkWebView::process_gone(WebKitWebProcessTerminationReason reason) {
    ProcessEnd end = process_end(reason, m_memory_watch.get());
    log::info("The web process of \"" + label() + "\" ended: " + describe(end) + ".");
    WebKitWebView* web_view = m_view.get();
    const char* uri = webkit_web_view_get_uri(web_view);
    const std::string& page = m_config.process_gone_pages.page_for(end);
    // A stand-in that ends too leaves the view blank rather than starting over and over.
    if (page.empty() || !uri || !*uri || m_stand_in != StandIn::None) {
        return;
    }
    // Loaded under the page's own address, so that a reload fetches the page again.
    show_stand_in(page, uri, true);
}

// Loads a page of the application's own under the given address. The stage is set before the load,
// because load_changed must find Asked when that load starts.
void GtkWebView::show_stand_in(const std::string& page, const char* uri, bool keep_history) {
    WebKitWebView* web_view = m_view.get();
    m_stand_in = StandIn::Asked;
    m_history.reset(keep_history ? webkit_web_view_get_session_state(web_view) : nullptr);
    webkit_web_view_load_alternate_html(web_view, page.c_str(), uri, nullptr);
}

bool GtkWebView::load_failed(const char* uri, const GError* error) {
    auto self = shared_from_this();
    if (!m_config.load_failed || !is_shown_failure(error) || m_stand_in != StandIn::None) {
        return false;
    }
    // Makes load_changed leave out the Finished report for this load, so page_load does not take a
    // failure for a page that arrived.
    m_load_failed = true;
    m_config.load_failed(describe_failure(uri, error));
    // Handled: the view keeps what it showed, and the engine adds no error page of its own.
    return true;
}

// Reports a refused certificate and keeps the certificate, its host and its problems, which
// allow_failed_certificate_impl needs if the user decides to go on.
bool GtkWebView::tls_failed(const char* uri, GTlsCertificate* certificate,
                            GTlsCertificateFlags errors) {
    auto self = shared_from_this();
    if (!m_config.load_failed) {
        return false;
    }
    LoadFailure failure;
    failure.url = uri ? uri : "";
    failure.kind = LoadFailureKind::Certificate;
    // The engine gives no text of its own here; the problems say why.
    failure.certificate_problems = certificate_problems(errors);
    // Flags that match no known problem would give 0, which reads as a certificate with nothing
    // wrong. The load did fail, so some problem is named.
    if (failure.certificate_problems == 0) {
        failure.certificate_problems = kOtherProblem;
    }
    // Takes a reference of its own, because the certificate must outlast the signal. It is stored
    // before the hook runs, so the hook may allow it at once.
    m_failed_certificate = GObjectPtr<GTlsCertificate>::ref(certificate);
    m_failed_host = host_of(uri);
    m_failed_problems = failure.certificate_problems;
    m_load_failed = true;
    m_config.load_failed(failure);
    return true;
}

// Collects what is known of the page just committed: its address, whether a form was posted, and
// the state of its certificate. load_changed calls it and already holds the view.
void GtkWebView::committed() {
    if (!m_config.load_committed) {
        return;
    }
    LoadCommit commit;
    const char* uri = webkit_web_view_get_uri(m_view.get());
    commit.url = uri ? uri : "";
    commit.form_submission = m_form_submission;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = static_cast<GTlsCertificateFlags>(0);
    if (webkit_web_view_get_tls_info(m_view.get(), &certificate, &errors) && certificate) {
        commit.encrypted = true;
        // Joins the engine's own flags with the problems on record for this certificate and host,
        // so a certificate the user let through is still reported with what was wrong with it.
        commit.certificate_problems = certificate_problems(errors) |
                                      AllowedCertificates::problems_of(certificate, host_of(uri));
    }
    m_config.load_committed(commit);
}

bool GtkWebView::permission_requested(WebKitPermissionRequest* request) {
    auto self = shared_from_this();
    if (!m_config.permission_requested) {
        // With nobody to ask, the answer is no. Returning true tells the engine that the request
        // has been dealt with.
        webkit_permission_request_deny(request);
        return true;
    }
    // The host gets an object to answer through, which carries the configured time limit, and true
    // tells the engine that the request is in hand.
    m_config.permission_requested(pending_permission(request, webkit_web_view_get_uri(m_view.get()),
                                                     m_config.permission_time_limit));
    return true;
}

// Without a hook, false leaves the dialog to the engine. With one, true is returned at once and
// the host hears of the dialog on a later turn of the main loop.
bool GtkWebView::script_dialog(WebKitScriptDialog* dialog) {
    auto self = shared_from_this();
    if (!m_config.script_dialog) {
        return false;
    }
    // The engine drops its own reference right after this signal and a dialog closed inside it
    // leaves the engine nothing to drop: the dialog reaches the host, which may answer at once,
    // only from the main loop.
    m_dialog_handoff = MainLoopSource::idle([this, pending = pending_dialog(dialog)] {
        // The hook may close the view, which owns the source now running, so the view is held
        // until the hook returns.
        auto self = shared_from_this();
        m_config.script_dialog(pending);
    });
    return true;
}

// Works only between a certificate failure and the start of the next load, which clears the
// certificate. It records the exception for the one host and does not load the page again; the
// caller does that.
Status GtkWebView::allow_failed_certificate_impl() {
    expect_ui_thread("A web view");
    if (!m_failed_certificate || m_failed_host.empty()) {
        return fail("The last load did not fail for its certificate.");
    }
    WebKitWebContext* context = webkit_web_view_get_context(m_view.get());
    AllowedCertificates::allow(context, m_failed_certificate.get(), m_failed_host,
                               m_failed_problems);
    return success();
}

Status GtkWebView::navigate_impl(const std::string& url) {
    expect_ui_thread("A web view");
    // A new address overrides steps and reloads still waiting. Left in place, they would run when
    // this load commits and take the view away from the page just asked for.
    m_step_entry.reset();
    m_waiting_entry.reset();
    m_waiting_reload = false;
    // Recorded before the load, so the navigation it causes is known as the program's own.
    m_origins.program_load(url);
    webkit_web_view_load_uri(m_view.get(), url.c_str());
    return success();
}

Status GtkWebView::reload_impl() {
    expect_ui_thread("A web view");
    // While a history step is loading, the view is still on the page it is leaving. The reload
    // waits for the step to settle, so that it applies to the page the user is heading for.
    if (history_step_pending()) {
        m_waiting_reload = true;
    } else {
        reload_now();
    }
    return success();
}

// Records the address as the program's load before reloading. A view with no address has nothing
// to record, but the engine is asked all the same.
void GtkWebView::reload_now() {
    if (const char* uri = webkit_web_view_get_uri(m_view.get())) {
        m_origins.program_load(uri);
    }
    webkit_web_view_reload(m_view.get());
}

Status GtkWebView::download_impl(const std::string& url) {
    expect_ui_thread("A web view");
    // Must come before the call below, since start_download can run inside that call and looks the
    // address up.
    m_origins.program_download(url);
    // The engine hands the download to the context's handler before this returns.
    g_object_unref(webkit_web_view_download_uri(m_view.get(), url.c_str()));
    return success();
}

Status GtkWebView::print_impl() {
    expect_ui_thread("A web view");
    auto operation =
        GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(m_view.get()));
    // For a widget outside a window GTK returns the topmost widget, which need not be a window.
    // The dialog then opens without a parent.
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(m_view.get()));
    webkit_print_operation_run_dialog(operation.get(),
                                      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
    return success();
}

Status GtkWebView::set_zoom_impl(double factor) {
    expect_ui_thread("A web view");
    webkit_web_view_set_zoom_level(m_view.get(), factor);
    return success();
}

Status GtkWebView::set_bounds_impl(const Rect& bounds) {
    expect_ui_thread("A web view");
    if (!child() || !m_layout) {
        return fail("The window's own web view always fills the window.");
    }
    // GTK places widgets on whole pixels: round outward so the page covers the whole area. The
    // core has bounded the values, so they fit an int.
    double left = std::floor(bounds.x);
    double top = std::floor(bounds.y);
    double right = std::ceil(bounds.x + bounds.width);
    double bottom = std::ceil(bounds.y + bounds.height);
    // With x = 10.4 and width = 100.3 the edges become 10 and 111, so the width is 101. A width of
    // 0 at x = 5 would give 0 and is raised to 1, the smallest size passed to the layout.
    GdkRectangle rect{static_cast<int>(left), static_cast<int>(top),
                      std::max(1, static_cast<int>(right - left)),
                      std::max(1, static_cast<int>(bottom - top))};
    m_layout->place(GTK_WIDGET(m_view.get()), rect);
    return success();
}

Status GtkWebView::set_visible_impl(bool visible) {
    expect_ui_thread("A web view");
    if (!child()) {
        return fail("The window's own web view is always shown.");
    }
    GtkWidget* widget = GTK_WIDGET(m_view.get());
    if (!visible && m_layout) {
        // Done before hiding, while the view can still hold the focus: a hidden widget has none
        // left to hand back.
        m_layout->hand_focus_back(widget);
    }
    gtk_widget_set_visible(widget, visible);
    if (!visible && m_layout) {
        // Comes after the hide, so the layout deals with a view that is no longer shown.
        m_layout->uncover(widget);
    }
    return success();
}

Status GtkWebView::focus_impl() {
    expect_ui_thread("A web view");
    GtkWidget* widget = GTK_WIDGET(m_view.get());
    // Only a child can be hidden; set_visible_impl refuses to hide the window's own view, so that
    // one needs no check.
    if (child() && !gtk_widget_get_visible(widget)) {
        return fail("A hidden web view cannot take the focus.");
    }
    gtk_widget_grab_focus(widget);
    return success();
}

std::optional<std::string> GtkWebView::url_impl() const {
    expect_ui_thread("A web view");
    const char* uri = webkit_web_view_get_uri(m_view.get());
    return uri ? std::optional<std::string>(uri) : std::nullopt;
}

Status GtkWebView::go_back_impl() {
    expect_ui_thread("A web view");
    return history_step(-1);
}

Status GtkWebView::go_forward_impl() {
    expect_ui_thread("A web view");
    return history_step(1);
}

// Counts from where the view is heading, not from the page it shows. With history A, B, C and C
// shown, a first step back loads B; a second one before B commits makes A wait; a step forward
// then lands on B again, which is already loading, so the waiting A is dropped.
Status GtkWebView::history_step(int steps) {
    WebKitBackForwardListItem* entry = history_entry(history_position(), steps);
    // Like the engine's own step, one past either end of the history does nothing.
    if (!entry) {
        return success();
    }
    if (!history_step_pending()) {
        go_to_entry(entry);
    } else if (entry == m_step_entry.get()) {
        m_waiting_entry.reset();
    } else {
        m_waiting_entry = GObjectPtr<WebKitBackForwardListItem>::ref(entry);
    }
    return success();
}

// The entry the user will end up on: the waiting one if there is one, else the one being loaded,
// else the current one.
WebKitBackForwardListItem* GtkWebView::history_position() const {
    if (m_waiting_entry) {
        return m_waiting_entry.get();
    }
    if (history_step_pending()) {
        return m_step_entry.get();
    }
    return webkit_back_forward_list_get_current_item(
        webkit_web_view_get_back_forward_list(m_view.get()));
}

// The engine numbers entries from the current one, at 0, with -1 behind it. The loop finds the
// number of "from" and adds the steps: with A, B, C and C current, B is found at -1, and one step
// back reads -2, which is A. A missing "from", or a step past an end, gives null.
WebKitBackForwardListItem* GtkWebView::history_entry(WebKitBackForwardListItem* from,
                                                     int steps) const {
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view.get());
    int length = static_cast<int>(webkit_back_forward_list_get_length(list));
    for (int at = -length; at <= length; ++at) {
        if (from && webkit_back_forward_list_get_nth_item(list, at) == from) {
            return webkit_back_forward_list_get_nth_item(list, at + steps);
        }
    }
    return nullptr;
}

// Starts the engine on its way to an entry and notes it as the step under way. The caller must
// hold the entry itself, since the first line lets go of the waiting one.
void GtkWebView::go_to_entry(WebKitBackForwardListItem* entry) {
    m_waiting_entry.reset();
    WebKitWebView* web_view = m_view.get();
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(web_view);
    // The view is already there, so no load and no commit would follow. Noting a step here would
    // leave it without an end.
    if (entry == webkit_back_forward_list_get_current_item(list)) {
        m_step_entry.reset();
        return;
    }
    // Noted before the engine is asked, so that signals sent during the call already see the step.
    m_step_entry = GObjectPtr<WebKitBackForwardListItem>::ref(entry);
    if (entry == webkit_back_forward_list_get_back_item(list)) {
        webkit_web_view_go_back(web_view);
    } else if (entry == webkit_back_forward_list_get_forward_item(list)) {
        webkit_web_view_go_forward(web_view);
    } else {
        webkit_web_view_go_to_back_forward_list_item(web_view, entry);
    }
}

// A step counts as pending only while the view is loading. Without a port nothing would clear
// m_step_entry at the commit, so such a view goes straight to each entry and nothing waits.
bool GtkWebView::history_step_pending() const {
    // Only a view with hooks hears of the commit.
    return m_port && m_step_entry && webkit_web_view_is_loading(m_view.get());
}

// Runs at a commit and again when loading ends, so it must do no harm when nothing is waiting. It
// sends off the waiting step first; if that starts a load, the reload keeps waiting until that
// step is done.
void GtkWebView::history_step_done() {
    m_step_entry.reset();
    if (m_waiting_entry) {
        // Moved out so that this local holds the reference, because go_to_entry clears
        // m_waiting_entry before it uses the entry.
        auto entry = std::move(m_waiting_entry);
        go_to_entry(entry.get());
        if (history_step_pending()) {
            return;
        }
    }
    // The flag is cleared before reloading; otherwise the reload's own commit would lead here and
    // reload once more.
    if (std::exchange(m_waiting_reload, false)) {
        reload_now();
    }
}

Status GtkWebView::stop_impl() {
    expect_ui_thread("A web view");
    // Stopping ends loading, which runs history_step_done. The waiting step and reload are dropped
    // first, or the stop would set them off.
    m_waiting_entry.reset();
    m_waiting_reload = false;
    // Set before the call, so that a finish reported from within it finds the flag and
    // load_changed announces the real title again.
    m_stopped = true;
    webkit_web_view_stop_loading(m_view.get());
    return success();
}

// Tells once whether the user has just acted in this view. Asking uses the gesture up, so one
// press cannot vouch for two actions.
bool GtkWebView::take_gesture_impl(Gesture kind) {
    expect_ui_thread("A web view");
    // Long enough for a page's handler to act on the press; the engine allows as long.
    constexpr gint64 kGestureUs = 1'000'000;
    GestureMark& mark = kind == Gesture::RightPress ? m_right_press : m_input;
    // The times are in microseconds: a press at 5,000,000 is fresh at 5,999,999 and stale at
    // 6,000,000. A hidden view has no fresh gesture, however recent the press.
    bool fresh = !mark.taken && g_get_monotonic_time() - mark.at < kGestureUs &&
                 gtk_widget_get_visible(GTK_WIDGET(m_view.get()));
    // Spent even when the answer is no, so a press refused because the view was hidden does not
    // count once it is shown again.
    mark.taken = true;
    return fresh;
}

// Looks from the position history_step would start from, so during a pending step the answer
// already fits the entry being loaded.
bool GtkWebView::can_go_back_impl() const {
    expect_ui_thread("A web view");
    return history_entry(history_position(), -1) != nullptr;
}

bool GtkWebView::can_go_forward_impl() const {
    expect_ui_thread("A web view");
    return history_entry(history_position(), 1) != nullptr;
}

// The snapshots of a view share one cancellable, which the destructor cancels.
void GtkWebView::snapshot_impl(PixelSize cap, SnapshotReply done) {
    expect_ui_thread("A web view");
    take_snapshot(m_view.get(), m_snapshots.get(), cap, std::move(done));
}

// Runs before a search or a count and connects only the first time; connecting again would report
// each count twice. The signals belong to the find controller and not to the view, so connect
// cannot be used, but they are kept in the same list.
void GtkWebView::connect_find() {
    if (m_find_connected) {
        return;
    }
    m_find_connected = true;
    WebKitFindController* finder = webkit_web_view_get_find_controller(m_view.get());
    auto counted = G_CALLBACK(+[](WebKitFindController*, guint matches, GtkWebView* self) {
        self->find_counted(matches);
    });
    // Both signals pass a number of matches in the same form, so one handler serves a search and a
    // bare count. A search that finds nothing has its own signal and is reported as 0.
    m_signals.emplace_back(finder, "found-text", counted, this);
    m_signals.emplace_back(finder, "counted-matches", counted, this);
    m_signals.emplace_back(
        finder, "failed-to-find-text",
        G_CALLBACK(+[](WebKitFindController*, GtkWebView* self) { self->find_counted(0); }), this);
}

void GtkWebView::find_counted(unsigned matches) {
    auto self = shared_from_this();
    if (!m_config.find_counted) {
        return;
    }
    // The engine answers G_MAXUINT when it stopped counting at the limit.
    FindCount count;
    // Searches ask for one match more than the limit, so a page with exactly kMaxMatches is told
    // apart from one with more. Both report kMaxMatches, but only the second sets "more".
    count.more = matches > FindCount::kMaxMatches;
    count.matches = count.more ? FindCount::kMaxMatches : matches;
    m_config.find_counted(count);
}

// Starts a search and returns at once; the count arrives later through find_counted. An empty text
// ends the search instead, without reporting a count.
Status GtkWebView::find_impl(const FindQuery& query) {
    expect_ui_thread("A web view");
    if (query.text.empty()) {
        return end_find_impl();
    }
    connect_find();
    // The engine searches on from the selection; without one a search starts at the top, so
    // that the first match is the first of the page and the count can follow the moves.
    webkit_web_view_execute_editing_command(m_view.get(), "Unselect");
    webkit_find_controller_search(webkit_web_view_get_find_controller(m_view.get()),
                                  query.text.c_str(), find_options(query.match_case),
                                  FindCount::kMaxMatches + 1);
    return success();
}

Status GtkWebView::find_move_impl(bool forward) {
    expect_ui_thread("A web view");
    WebKitFindController* finder = webkit_web_view_get_find_controller(m_view.get());
    // The controller keeps the last search, and the moves go through its matches. With no text
    // there is nothing to move in, and the caller is told so.
    const char* text = webkit_find_controller_get_search_text(finder);
    if (!text || !*text) {
        return fail("There is no search to move in.");
    }
    if (forward) {
        webkit_find_controller_search_next(finder);
    } else {
        webkit_find_controller_search_previous(finder);
    }
    return success();
}

// Counts without moving to a match, and the answer comes through the same hook as a search's.
Status GtkWebView::count_matches_impl(const FindQuery& query) {
    expect_ui_thread("A web view");
    if (query.text.empty()) {
        // The engine is not asked to count an empty text; the hook hears 0 before this returns.
        find_counted(0);
        return success();
    }
    connect_find();
    webkit_find_controller_count_matches(webkit_web_view_get_find_controller(m_view.get()),
                                         query.text.c_str(), find_options(query.match_case),
                                         FindCount::kMaxMatches + 1);
    return success();
}

// Ends the search in the engine but leaves the signals connected, so the next search can use them.
Status GtkWebView::end_find_impl() {
    expect_ui_thread("A web view");
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_view.get()));
    return success();
}

}  // namespace framework::gtk
