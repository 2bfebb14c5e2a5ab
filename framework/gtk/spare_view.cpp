/*
 * Keeps at most one web view built in advance, from prepare until take hands it over or release
 * drops it. m_parts tells whether one is kept, while m_ready is a flag shared with the pending
 * script. If the web process ends meanwhile, the spare is released from the event loop.
 */
#include "framework/gtk/spare_view.h"

#include <utility>

#include "framework/gtk/overlay_layout.h"

namespace framework::gtk {

void SpareView::prepare(WebKitWebContext* context, DrawingMode mode, OverlayLayout* layout) {
    if (kept() || !context || !layout) {
        return;
    }
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto view = GObjectPtr<WebKitWebView>::ref(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                     "user-content-manager", content.get(), nullptr)));
    apply_drawing_mode(view.get(), mode);
    m_layout = layout;
    m_layout->add(GTK_WIDGET(view.get()));
    // A new flag for each spare: a late answer from an earlier one sets its own flag, not this
    // one.
    m_ready = std::make_shared<bool>(false);
    m_ended = SignalConnection(
        view.get(), "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, SpareView* self) {
            self->m_drop = MainLoopSource::idle([self] { self->release(); }, G_PRIORITY_DEFAULT);
        }),
        this);
    // The answer only marks this spare ready; by then it may have been taken or let go.
    static constexpr char kScript[] = "0";
    webkit_web_view_evaluate_javascript(
        view.get(), kScript, sizeof kScript - 1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Frees the heap-allocated pointer whether the script succeeded or failed; the flag
            // lives on while anyone shares it.
            std::unique_ptr<std::shared_ptr<bool>> ready(static_cast<std::shared_ptr<bool>*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), result, &error)) {
                g_object_unref(value);
                **ready = true;
            }
            g_clear_error(&error);
        },
        new std::shared_ptr<bool>(m_ready));
    m_parts = {std::move(view), std::move(content)};
}

std::optional<SpareView::Parts> SpareView::take() {
    if (!kept()) {
        return std::nullopt;
    }
    // The handler and a drop already queued both act on this object, so left in place they could
    // release the next spare.
    m_ended.disconnect();
    m_drop.cancel();
    *m_ready = false;
    // The view stays in the layout; with m_parts empty, a later release does not remove it.
    return std::exchange(m_parts, Parts{});
}

void SpareView::release() {
    m_ended.disconnect();
    m_drop.cancel();
    if (m_parts.view && m_layout) {
        m_layout->remove(GTK_WIDGET(m_parts.view.get()));
    }
    *m_ready = false;
    m_parts = Parts{};
}

}  // namespace framework::gtk
