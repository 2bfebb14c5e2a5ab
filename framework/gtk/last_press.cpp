#include "framework/gtk/last_press.h"

#include "framework/gtk/gtk_web_view.h"

namespace framework::gtk {
namespace {

// A press older than this is no trigger for a popup menu.
constexpr gint64 kFreshnessUs = 2'000'000;

}  // namespace

void LastPress::remember(const GdkEventButton& event) {
    m_event.reset(gdk_event_copy(reinterpret_cast<const GdkEvent*>(&event)));
    m_at = g_get_monotonic_time();
}

GdkEvent* LastPress::fresh() const {
    if (m_event && g_get_monotonic_time() - m_at < kFreshnessUs) {
        return m_event.get();
    }
    return nullptr;
}

const GdkEventButton* LastPress::last() const {
    return m_event ? reinterpret_cast<const GdkEventButton*>(m_event.get()) : nullptr;
}

void LastPress::watch(GtkWebView& view) {
    view.connect("button-press-event",
                 G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, LastPress* self) -> gboolean {
                     self->remember(*event);
                     return FALSE;
                 }),
                 this);
}

}  // namespace framework::gtk
