#pragma once

#include <gtk/gtk.h>

#include <array>
#include <vector>

#include "framework/gtk/signal_connection.h"

namespace framework::gtk {

// A window without a system frame has no edges to resize it by: these are thin input-only
// windows along its four edges and corners, above every web view, with the pointer shape of each
// direction. A press there hands the resize to the window manager. Hidden while the window is
// maximized or full screen.
class EdgeGrips {
public:
    // Thickness of an edge and length of a corner's arms, in logical pixels.
    static constexpr int kEdge = 5;
    static constexpr int kCorner = 14;

    explicit EdgeGrips(GtkWindow* window);
    ~EdgeGrips();
    EdgeGrips(const EdgeGrips&) = delete;
    EdgeGrips& operator=(const EdgeGrips&) = delete;

    // Back on top, after a web view was added: a new child window is stacked above the rest.
    void raise();

private:
    struct Grip {
        GdkWindowEdge edge;
        // A corner is an L of two arms: the one along the top or bottom, or the one down the side.
        bool side_arm = false;
        GdkWindow* window = nullptr;
    };

    void realize();
    void unrealize();
    void place(int width, int height);
    void show(bool shown);
    bool press(const GdkEventButton& event);

    GtkWindow* m_window;
    std::array<Grip, 12> m_grips;
    bool m_shown = true;
    std::vector<SignalConnection> m_signals;
};

}  // namespace framework::gtk
