#include "framework/gtk/main_loop_source.h"

#include <utility>

#include "framework/gtk/ui_thread.h"

namespace framework::gtk {
namespace {

struct Callback {
    std::function<void()> fn;
    bool repeat;
};

gboolean run(gpointer data) {
    auto* callback = static_cast<Callback*>(data);
    // GLib keeps the callback alive while it runs, even if the source is removed meanwhile.
    callback->fn();
    return callback->repeat ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void free_callback(gpointer data) {
    delete static_cast<Callback*>(data);
}

guint as_interval(std::chrono::milliseconds delay) {
    return static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
}

}  // namespace

MainLoopSource MainLoopSource::attach(GSource* source, int priority, bool repeat,
                                      std::function<void()> callback) {
    g_source_set_priority(source, priority);
    g_source_set_callback(source, run, new Callback{std::move(callback), repeat}, free_callback);
    g_source_attach(source, nullptr);
    MainLoopSource owned;
    owned.m_source = source;
    return owned;
}

MainLoopSource MainLoopSource::idle(std::function<void()> callback, int priority) {
    return attach(g_idle_source_new(), priority, false, std::move(callback));
}

MainLoopSource MainLoopSource::timeout(std::chrono::milliseconds delay,
                                       std::function<void()> callback) {
    return attach(g_timeout_source_new(as_interval(delay)), G_PRIORITY_DEFAULT, false,
                  std::move(callback));
}

MainLoopSource MainLoopSource::every(std::chrono::milliseconds delay,
                                     std::function<void()> callback, int priority) {
    return attach(g_timeout_source_new(as_interval(delay)), priority, true, std::move(callback));
}

MainLoopSource::MainLoopSource(MainLoopSource&& other) noexcept
    : m_source(std::exchange(other.m_source, nullptr)) {}

MainLoopSource& MainLoopSource::operator=(MainLoopSource&& other) noexcept {
    if (this != &other) {
        cancel();
        m_source = std::exchange(other.m_source, nullptr);
    }
    return *this;
}

bool MainLoopSource::pending() const {
    return m_source && !g_source_is_destroyed(m_source);
}

void MainLoopSource::cancel() {
    if (GSource* source = std::exchange(m_source, nullptr)) {
        expect_ui_thread("A main-loop source");
        // Safe when it has run already: this reference kept the source for the question.
        g_source_destroy(source);
        g_source_unref(source);
    }
}

}  // namespace framework::gtk
