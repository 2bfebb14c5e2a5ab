#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "framework/backend.h"
#include "framework/config.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/last_press.h"
#include "framework/gtk/main_loop_source.h"
#include "framework/gtk/signal_connection.h"

namespace framework::gtk {

// The application's one native window and the operations its document may ask of it. A change
// the window manager applies later settles when the window reports it, or after a short wait.
class MainWindow {
public:
    struct Events {
        // The window is gone, closed by the user, the system or the document.
        std::function<void()> destroyed;
        // A key press, before the focused widget sees it; true takes it.
        std::function<bool(const GdkEventKey&)> key_pressed;
        // The window was maximized or restored. The window manager may report it after the
        // resize that came with it, so whoever read the state on the resize read the old one.
        std::function<void()> maximized_changed;
        // The user or the system asked the window to close (its frame's close, the window
        // manager's key). Without it the window goes at once; with it, once close() is called.
        std::function<void()> close_asked;
        // A key press that the focused widget and the window left unused; true takes it.
        std::function<bool(const GdkEventKey&)> key_left;
    };

    MainWindow(const WindowConfig& config, GtkWidget* content, Events events);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Null once the window has gone.
    GtkWindow* window() const { return m_window.get(); }
    void show(GtkWidget* focus);
    // Out of sight at once, while what goes with it finishes.
    void hide();
    void close();
    void operate(WindowOperation operation, const LastPress& press, Reply done);

private:
    struct Wait {
        std::uint64_t id;
        GdkWindowState mask;
        Reply done;
        MainLoopSource timeout;
    };

    void wait_for(GdkWindowState mask, Reply done);
    void settle(std::uint64_t id);
    void on_state(GdkWindowState changed, GdkWindowState now);
    void on_destroyed();

    Events m_events;
    GObjectPtr<GtkWindow> m_window;
    GdkWindowState m_state = GdkWindowState(0);
    std::list<Wait> m_waits;
    std::uint64_t m_next_wait = 1;
    MainLoopSource m_close;
    std::vector<SignalConnection> m_signals;
};

}  // namespace framework::gtk
