#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/config.h"

namespace framework::gtk {

class GtkWebView;

// The mouse's back and forward buttons and the wheel with modifiers, taken from the web views
// before the engine sees them: WebKit hands the extra buttons to the page as primary presses.
class PointerAccelerators {
public:
    using Notify = std::function<void(const std::string& identifier)>;

    PointerAccelerators(std::vector<PointerAccelerator> table, Notify notify);

    // Takes the table's inputs in a view from now on, for as long as the view lives.
    void watch(GtkWebView& view);

private:
    const std::string* match_button(guint button, guint state, bool child) const;
    const std::string* match_wheel(bool up, guint state, bool child) const;
    bool on_button(const GdkEventButton& event, bool child);
    bool on_scroll(const GdkEventScroll& event, bool child);
    template <bool Child>
    void connect(GtkWebView& view);
    template <bool Child>
    static gboolean button_handler(GtkWidget*, GdkEventButton* event, PointerAccelerators* self);
    template <bool Child>
    static gboolean scroll_handler(GtkWidget*, GdkEventScroll* event, PointerAccelerators* self);

    std::vector<PointerAccelerator> m_table;
    Notify m_notify;
    // A smooth wheel (a touchpad) turns in fractions: one step per whole turn.
    double m_smooth = 0;
};

}  // namespace framework::gtk
