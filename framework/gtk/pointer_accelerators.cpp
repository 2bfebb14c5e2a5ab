/*
 * Matches mouse button and wheel events from the web views against a table of accelerators and
 * reports the identifier of the first entry that fits. A handler that returns true stops the event
 * there, and false lets it go on to the engine. Each view is connected with its kind, child or
 * not, fixed at compile time. The views share one table and one running sum of smooth scrolling.
 */
#include "framework/gtk/pointer_accelerators.h"

#include <cmath>

#include "framework/gtk/accelerators.h"
#include "framework/gtk/gtk_web_view.h"

namespace framework::gtk {
namespace {

// X numbers the side buttons of a mouse after the wheel's four.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// Without any_modifiers the modifiers must be equal, not merely included: an entry for Control
// alone does not match Control with Shift.
bool matches(const PointerAccelerator& accelerator, guint state, bool child) {
    if (accelerator.over == PointerAccelerator::Over::ChildViews && !child) {
        return false;
    }
    return accelerator.any_modifiers || accelerator.modifiers == modifiers_of(state);
}

}  // namespace

PointerAccelerators::PointerAccelerators(std::vector<PointerAccelerator> table, Notify notify)
    : m_table(std::move(table)), m_notify(std::move(notify)) {}

// The result points into m_table, which nothing here changes after construction. Null means that
// no entry fits. When several fit, the earliest in the table wins.
const std::string* PointerAccelerators::match_button(guint button, guint state, bool child) const {
    using Input = PointerAccelerator::Input;
    for (const PointerAccelerator& accelerator : m_table) {
        bool same = (button == kBackButton && accelerator.input == Input::BackButton) ||
                    (button == kForwardButton && accelerator.input == Input::ForwardButton);
        if (same && matches(accelerator, state, child)) {
            return &accelerator.identifier;
        }
    }
    return nullptr;
}

const std::string* PointerAccelerators::match_wheel(bool up, guint state, bool child) const {
    using Input = PointerAccelerator::Input;
    for (const PointerAccelerator& accelerator : m_table) {
        if (accelerator.input == (up ? Input::WheelUp : Input::WheelDown) &&
            matches(accelerator, state, child)) {
            return &accelerator.identifier;
        }
    }
    return nullptr;
}

bool PointerAccelerators::on_button(const GdkEventButton& event, bool child) {
    const std::string* identifier = match_button(event.button, event.state, child);
    if (!identifier) {
        return false;
    }
    // The release and the double press are taken too, so the engine sees nothing of the button.
    if (event.type == GDK_BUTTON_PRESS) {
        m_notify(*identifier);
    }
    return true;
}

bool PointerAccelerators::on_scroll(const GdkEventScroll& event, bool child) {
    bool up = false;
    if (event.direction == GDK_SCROLL_UP || event.direction == GDK_SCROLL_DOWN) {
        up = event.direction == GDK_SCROLL_UP;
        if (!match_wheel(up, event.state, child)) {
            return false;
        }
        // A notched step is a whole one by itself, so any smooth fraction gathered before it is
        // dropped.
        m_smooth = 0;
    } else if (event.direction == GDK_SCROLL_SMOOTH && event.delta_y != 0) {
        // In GDK a negative delta_y scrolls up, so the sign of the sum tells the direction too.
        up = event.delta_y < 0;
        if (!match_wheel(up, event.state, child)) {
            // Fractions gathered while an entry matched must not count towards a later step, for
            // example after the modifier was released and pressed again.
            m_smooth = 0;
            return false;
        }
        // A turn the other way starts over.
        if ((m_smooth < 0) != up) {
            m_smooth = 0;
        }
        // Deltas of -0.4, -0.4 and -0.3 add up to -1.1: the first two are taken silently, the
        // third notifies once as up. The sum then returns to 0, so the extra 0.1 is dropped, and a
        // single delta of -3 also gives just one step.
        m_smooth += event.delta_y;
        if (std::fabs(m_smooth) < 1) {
            return true;
        }
        m_smooth = 0;
    } else {
        return false;
    }
    // Both branches above have already found a match with these same arguments, so the pointer
    // cannot be null here.
    m_notify(*match_wheel(up, event.state, child));
    return true;
}

// GTK passes only one user pointer, which self takes up, so the view's kind travels as a template
// argument.
template <bool Child>
gboolean PointerAccelerators::button_handler(GtkWidget*, GdkEventButton* event,
                                             PointerAccelerators* self) {
    return self->on_button(*event, Child);
}

template <bool Child>
gboolean PointerAccelerators::scroll_handler(GtkWidget*, GdkEventScroll* event,
                                             PointerAccelerators* self) {
    return self->on_scroll(*event, Child);
}

// The handlers receive this as a bare pointer, so the object must stay at its address for as long
// as they can be called.
template <bool Child>
void PointerAccelerators::connect(GtkWebView& view) {
    view.connect("button-press-event", G_CALLBACK(button_handler<Child>), this);
    view.connect("button-release-event", G_CALLBACK(button_handler<Child>), this);
    view.connect("scroll-event", G_CALLBACK(scroll_handler<Child>), this);
}

void PointerAccelerators::watch(GtkWebView& view) {
    if (view.child()) {
        connect<true>(view);
    } else {
        connect<false>(view);
    }
}

}  // namespace framework::gtk
