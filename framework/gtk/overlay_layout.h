#pragma once

#include <gtk/gtk.h>

#include <map>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/signal_connection.h"

namespace framework::gtk {

// The window's content: the application's own web view, with child web views laid over it, each
// at the rectangle it was last given (GTK 3 places widgets on whole logical pixels).
class OverlayLayout {
public:
    OverlayLayout();
    OverlayLayout(const OverlayLayout&) = delete;
    OverlayLayout& operator=(const OverlayLayout&) = delete;

    GtkWidget* widget() const { return m_overlay.get(); }
    // The main child, which fills the area.
    void set_main(GtkWidget* child);
    void add(GtkWidget* child);
    void place(GtkWidget* child, const GdkRectangle& bounds);
    void remove(GtkWidget* child);
    // A child that holds the keyboard focus and is about to be hidden or removed hands it to the
    // main child: GTK would otherwise leave the window with no focus at all, and every key dead.
    void hand_focus_back(GtkWidget* child);
    // Hides at once the window the overlay keeps under a child just hidden. The overlay itself
    // hides it only at its next layout, which a busy machine puts off, and until then that
    // window swallows the clicks meant for the chrome the child no longer covers.
    void uncover(GtkWidget* child);
    // Forgets every child's place, once the window has gone.
    void clear() { m_bounds.clear(); }

private:
    bool child_position(GtkWidget* child, GdkRectangle* allocation) const;

    GObjectPtr<GtkWidget> m_overlay;
    std::map<GtkWidget*, GdkRectangle> m_bounds;
    SignalConnection m_position;
};

}  // namespace framework::gtk
