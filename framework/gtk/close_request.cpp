#include "framework/gtk/close_request.h"

namespace framework::gtk {

CloseRequest::CloseRequest(WebKitWebView* view, const std::string& script,
                           std::chrono::milliseconds wait, std::function<void()> done)
    : m_cancel(GObjectPtr<GCancellable>::adopt(g_cancellable_new())), m_done(std::move(done)) {
    m_timeout = MainLoopSource::timeout(wait, [this] { finish(); });
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, m_cancel.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_clear_error(&error);
            g_clear_object(&value);
            // Cancelled means this request is gone; a script that failed has still run its course.
            if (!cancelled) {
                static_cast<CloseRequest*>(data)->finish();
            }
        },
        this);
}

CloseRequest::~CloseRequest() {
    g_cancellable_cancel(m_cancel.get());
}

void CloseRequest::finish() {
    m_timeout.cancel();
    // Cancelled too, so that a late answer from the script finds nothing to call.
    g_cancellable_cancel(m_cancel.get());
    if (auto done = std::exchange(m_done, nullptr)) {
        done();
    }
}

}  // namespace framework::gtk
