#pragma once

#include <gtk/gtk.h>

#include "framework/gtk/gobject_ptr.h"

namespace framework::gtk {

// The last mouse button press in the window's web views. Script calls carry no event of their
// own, yet a popup menu wants a trigger and a window move wants a pressed button.
class GtkWebView;

class LastPress {
public:
    // Remembers the presses in a web view from now on, for as long as the view lives.
    void watch(GtkWebView& view);
    void remember(const GdkEventButton& event);
    // The press, when it is recent enough to be the one behind the current call.
    GdkEvent* fresh() const;
    // The press, however old; null before the first.
    const GdkEventButton* last() const;

private:
    GPtr<GdkEvent, gdk_event_free> m_event;
    // On the monotonic clock.
    gint64 m_at = 0;
};

}  // namespace framework::gtk
