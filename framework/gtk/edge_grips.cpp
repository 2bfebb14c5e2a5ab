/*
 * Keeps twelve invisible child windows along the border of a GtkWindow and turns a primary press
 * on one into a resize drag. They exist only while the window is realized: realize creates them,
 * place lays them out at each allocation, show follows the window state, and unrealize destroys
 * them. The order of the array is also the stacking order, because raise lifts them one by one.
 * The window must outlive this object, which unregisters its grips from it.
 */
#include "framework/gtk/edge_grips.h"

#include <algorithm>

namespace framework::gtk {
namespace {

// Opposite edges share a two-headed cursor, named as in CSS. The last return covers a value
// outside the enumeration.
const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH:
        case GDK_WINDOW_EDGE_SOUTH:
            return "ns-resize";
        case GDK_WINDOW_EDGE_WEST:
        case GDK_WINDOW_EDGE_EAST:
            return "ew-resize";
        case GDK_WINDOW_EDGE_NORTH_WEST:
        case GDK_WINDOW_EDGE_SOUTH_EAST:
            return "nwse-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST:
        case GDK_WINDOW_EDGE_SOUTH_WEST:
            return "nesw-resize";
    }
    return "default";
}

}  // namespace

EdgeGrips::EdgeGrips(GtkWindow* window)
    : m_window(window),
      // Corners last, so that they stack above the edges they overlap.
      m_grips{{{GDK_WINDOW_EDGE_NORTH},
               {GDK_WINDOW_EDGE_SOUTH},
               {GDK_WINDOW_EDGE_WEST},
               {GDK_WINDOW_EDGE_EAST},
               {GDK_WINDOW_EDGE_NORTH_WEST},
               {GDK_WINDOW_EDGE_NORTH_WEST, true},
               {GDK_WINDOW_EDGE_NORTH_EAST},
               {GDK_WINDOW_EDGE_NORTH_EAST, true},
               {GDK_WINDOW_EDGE_SOUTH_WEST},
               {GDK_WINDOW_EDGE_SOUTH_WEST, true},
               {GDK_WINDOW_EDGE_SOUTH_EAST},
               {GDK_WINDOW_EDGE_SOUTH_EAST, true}}} {
    GtkWidget* widget = GTK_WIDGET(window);
    m_signals.emplace_back(widget, "realize",
                           G_CALLBACK(+[](GtkWidget*, EdgeGrips* self) { self->realize(); }), this,
                           G_CONNECT_AFTER);
    // Runs before GTK's own unrealize, so the grips go while the window that is their parent still
    // exists.
    m_signals.emplace_back(widget, "unrealize",
                           G_CALLBACK(+[](GtkWidget*, EdgeGrips* self) { self->unrealize(); }),
                           this);
    m_signals.emplace_back(widget, "size-allocate",
                           G_CALLBACK(+[](GtkWidget*, GdkRectangle* box, EdgeGrips* self) {
                               self->place(box->width, box->height);
                           }),
                           this, G_CONNECT_AFTER);
    m_signals.emplace_back(
        widget, "window-state-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, EdgeGrips* self) -> gboolean {
            // A tiled window hides its grips too. The handler returns FALSE so that other handlers
            // still see the event.
            auto whole = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                        GDK_WINDOW_STATE_TILED);
            self->show(!(event->new_window_state & whole));
            return FALSE;
        }),
        this);
    m_signals.emplace_back(
        widget, "button-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, EdgeGrips* self) -> gboolean {
            return self->press(*event);
        }),
        this);
    // A window realized earlier will not send the signal again, so the grips are made at once.
    if (gtk_widget_get_realized(widget)) {
        realize();
    }
}

// The signals go first, so that no handler can reach an object half taken down. The grips, if
// still there, are then destroyed by hand.
EdgeGrips::~EdgeGrips() {
    m_signals.clear();
    unrealize();
}

void EdgeGrips::realize() {
    GtkWidget* widget = GTK_WIDGET(m_window);
    GdkWindow* parent = gtk_widget_get_window(widget);
    // Without a parent there is nothing to attach to. The first grip stands for the whole set,
    // since they are made and destroyed together; this keeps a second call from leaking the first
    // set.
    if (!parent || m_grips[0].window) {
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    for (Grip& grip : m_grips) {
        GdkWindowAttr attributes{};
        attributes.window_type = GDK_WINDOW_CHILD;
        // Input-only windows draw nothing, so the web view beneath stays visible. The size of 1 by
        // 1 only serves until place runs below.
        attributes.wclass = GDK_INPUT_ONLY;
        attributes.width = 1;
        attributes.height = 1;
        attributes.event_mask = GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK;
        attributes.cursor = gdk_cursor_new_from_name(display, cursor_name(grip.edge));
        grip.window = gdk_window_new(parent, &attributes, GDK_WA_CURSOR);
        // The grip holds its own reference to the cursor. A theme that lacks the name gives null,
        // and the grip then goes without a shape of its own.
        if (attributes.cursor) {
            g_object_unref(attributes.cursor);
        }
        // Its events go to the window widget, whose press handler is ours.
        gtk_widget_register_window(widget, grip.window);
    }
    // An allocation or a state change may have come before the grips existed, so the current size
    // and the remembered visibility are applied now.
    GtkAllocation box;
    gtk_widget_get_allocation(widget, &box);
    place(box.width, box.height);
    show(m_shown);
}

void EdgeGrips::unrealize() {
    for (Grip& grip : m_grips) {
        if (grip.window) {
            // The widget must let go of the window before it is destroyed, as it was registered
            // there for events.
            gtk_widget_unregister_window(GTK_WIDGET(m_window), grip.window);
            gdk_window_destroy(grip.window);
            grip.window = nullptr;
        }
    }
}

// For 800 by 600, the north edge is {14, 0, 772, 5}, between the corners. The south-east corner
// has a bottom arm {786, 595, 14, 5} and a side arm {795, 586, 5, 14}, which overlap in the 5 by 5
// square at the very corner; both resize in the same direction.
void EdgeGrips::place(int width, int height) {
    const int e = kEdge;
    const int c = kCorner;
    for (Grip& grip : m_grips) {
        if (!grip.window) {
            continue;
        }
        GdkRectangle r{0, 0, 1, 1};
        switch (grip.edge) {
            case GDK_WINDOW_EDGE_NORTH:
                r = {c, 0, width - 2 * c, e};
                break;
            case GDK_WINDOW_EDGE_SOUTH:
                r = {c, height - e, width - 2 * c, e};
                break;
            case GDK_WINDOW_EDGE_WEST:
                r = {0, c, e, height - 2 * c};
                break;
            case GDK_WINDOW_EDGE_EAST:
                r = {width - e, c, e, height - 2 * c};
                break;
            case GDK_WINDOW_EDGE_NORTH_WEST:
                r = grip.side_arm ? GdkRectangle{0, 0, e, c} : GdkRectangle{0, 0, c, e};
                break;
            case GDK_WINDOW_EDGE_NORTH_EAST:
                r = grip.side_arm ? GdkRectangle{width - e, 0, e, c}
                                  : GdkRectangle{width - c, 0, c, e};
                break;
            case GDK_WINDOW_EDGE_SOUTH_WEST:
                r = grip.side_arm ? GdkRectangle{0, height - c, e, c}
                                  : GdkRectangle{0, height - e, c, e};
                break;
            case GDK_WINDOW_EDGE_SOUTH_EAST:
                r = grip.side_arm ? GdkRectangle{width - e, height - c, e, c}
                                  : GdkRectangle{width - c, height - e, c, e};
                break;
        }
        // A window narrower or lower than two corners would give a negative length: at width 20,
        // 20 - 28 is -8. GDK needs at least 1.
        gdk_window_move_resize(grip.window, r.x, r.y, std::max(r.width, 1), std::max(r.height, 1));
    }
    raise();
}

void EdgeGrips::raise() {
    for (Grip& grip : m_grips) {
        if (grip.window) {
            gdk_window_raise(grip.window);
        }
    }
}

// The wish is stored even while no grip exists, and realize applies it later. Showing raises the
// grips again to restore their order.
void EdgeGrips::show(bool shown) {
    m_shown = shown;
    for (Grip& grip : m_grips) {
        if (!grip.window) {
            continue;
        }
        if (shown) {
            gdk_window_show(grip.window);
        } else {
            gdk_window_hide(grip.window);
        }
    }
    if (shown) {
        raise();
    }
}

// True means the event is used up. A press with another button, or the extra event of a double
// click, starts no drag but is still swallowed on a grip; a press elsewhere returns false and goes
// on. The drag takes root coordinates, since the window manager knows nothing of the grip's own.
bool EdgeGrips::press(const GdkEventButton& event) {
    for (const Grip& grip : m_grips) {
        if (grip.window && event.window == grip.window) {
            if (event.button == GDK_BUTTON_PRIMARY && event.type == GDK_BUTTON_PRESS) {
                gtk_window_begin_resize_drag(m_window, grip.edge, static_cast<int>(event.button),
                                             static_cast<int>(event.x_root),
                                             static_cast<int>(event.y_root), event.time);
            }
            return true;
        }
    }
    return false;
}

}  // namespace framework::gtk
