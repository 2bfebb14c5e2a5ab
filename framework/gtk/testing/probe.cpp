#include "framework/gtk/testing/probe.h"

#include <memory>
#include <optional>

#include "framework/gtk/main_loop_source.h"

namespace framework::gtk::testing {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Wakes the loop now and then, so that a condition that no event announces is seen too. An
    // iteration runs only the most urgent of the sources ready, and a condition that takes longer
    // than the tick would find it ready every time: below the drawing and the idle work, it
    // never keeps them waiting.
    auto wake = [] {};
    auto tick = MainLoopSource::every(5ms, wake, G_PRIORITY_LOW);
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    return held;
}

WebKitWebView* Probe::view(const std::string& label) const {
    auto view = m_app.web_view(label);
    return view ? m_backend.native(*view) : nullptr;
}

Result<Json> Probe::run(const std::string& label, const std::string& body,
                        std::chrono::milliseconds timeout) {
    WebKitWebView* native = view(label);
    if (!native) {
        return fail("There is no web view labelled \"" + label + "\".");
    }
    return run(native, body, timeout);
}

Result<Json> Probe::run(WebKitWebView* view, const std::string& body,
                        std::chrono::milliseconds timeout) {
    struct Answer {
        bool done = false;
        std::optional<Result<Json>> result;
    };
    auto answer = std::make_shared<Answer>();
    auto* holder = new std::shared_ptr<Answer>(answer);
    // The result crosses as JSON text, so that undefined and values JSON cannot hold read as null.
    std::string wrapped = "const value = await (async () => {\n" + body +
                          "\n})();\nreturn JSON.stringify(value === undefined ? null : value);";
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), static_cast<gssize>(wrapped.size()), nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> holder(
                static_cast<std::shared_ptr<Answer>*>(data));
            Answer& answer = **holder;
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                answer.result = fail(error ? error->message : "The script failed.");
                g_clear_error(&error);
            } else {
                char* text = jsc_value_to_string(value);
                Json parsed = Json::parse(text ? text : "null", nullptr, false);
                g_free(text);
                g_object_unref(value);
                answer.result = parsed.is_discarded() ? Result<Json>(fail("Unreadable result."))
                                                      : Result<Json>(std::move(parsed));
            }
            answer.done = true;
        },
        holder);
    if (!wait_until([&] { return answer->done; }, timeout)) {
        return fail("The script gave no answer in time.");
    }
    return std::move(*answer->result);
}

GdkRectangle Probe::allocation(const std::string& label) const {
    GdkRectangle rect{0, 0, 0, 0};
    if (WebKitWebView* native = view(label)) {
        GtkWidget* widget = GTK_WIDGET(native);
        gtk_widget_get_allocation(widget, &rect);
        // Overlay children sit in windows of their own: ask where the widget is in the window.
        if (window() && gtk_widget_get_realized(widget)) {
            gtk_widget_translate_coordinates(widget, GTK_WIDGET(window()), 0, 0, &rect.x, &rect.y);
        }
    }
    return rect;
}

bool Probe::visible(const std::string& label) const {
    WebKitWebView* native = view(label);
    return native && gtk_widget_get_mapped(GTK_WIDGET(native));
}

bool Probe::has_focus(const std::string& label) const {
    WebKitWebView* native = view(label);
    return native && window() && gtk_window_get_focus(window()) == GTK_WIDGET(native);
}

GdkRectangle Probe::window_frame() const {
    GdkRectangle rect{0, 0, 0, 0};
    if (!window()) {
        return rect;
    }
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window()));
    if (gdk) {
        gdk_window_get_origin(gdk, &rect.x, &rect.y);
        rect.width = gdk_window_get_width(gdk);
        rect.height = gdk_window_get_height(gdk);
    }
    return rect;
}

}  // namespace framework::gtk::testing
