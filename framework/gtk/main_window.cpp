#include "framework/gtk/main_window.h"

#include <chrono>

namespace framework::gtk {
namespace {

// How long a window-manager change may take before its call settles anyway.
constexpr std::chrono::milliseconds kWindowWait{1500};

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, GtkWidget* content, Events events)
    : m_events(std::move(events)),
      m_window(GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))) {
    GtkWindow* window = m_window.get();
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_resizable(window, config.resizable);
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
        }
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
    m_signals.emplace_back(window, "destroy",
                           G_CALLBACK(+[](GtkWidget*, MainWindow* self) { self->on_destroyed(); }),
                           this);
    m_signals.emplace_back(window, "delete-event",
                           G_CALLBACK(+[](GtkWidget*, GdkEvent*, MainWindow* self) -> gboolean {
                               if (!self->m_events.close_asked) {
                                   return FALSE;
                               }
                               self->m_events.close_asked();
                               return TRUE;
                           }),
                           this);
    m_signals.emplace_back(
        window, "window-state-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, MainWindow* self) -> gboolean {
            self->on_state(event->changed_mask, event->new_window_state);
            return FALSE;
        }),
        this);
    m_signals.emplace_back(
        window, "key-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, MainWindow* self) -> gboolean {
            return self->m_events.key_pressed && self->m_events.key_pressed(*event);
        }),
        this);
    // After the window's own handling, which hands the key to the focused widget: a web view
    // takes every key at first and gives back here the ones its document did not use.
    m_signals.emplace_back(
        window, "key-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, MainWindow* self) -> gboolean {
            return self->m_events.key_left && self->m_events.key_left(*event);
        }),
        this, G_CONNECT_AFTER);
    gtk_container_add(GTK_CONTAINER(window), content);
}

MainWindow::~MainWindow() {
    // Going with the back end: nobody is left to hear about it.
    m_signals.clear();
    if (m_window) {
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

void MainWindow::show(GtkWidget* focus) {
    gtk_widget_show_all(GTK_WIDGET(m_window.get()));
    gtk_window_present(m_window.get());
    gtk_widget_grab_focus(focus);
}

void MainWindow::hide() {
    if (m_window) {
        gtk_widget_hide(GTK_WIDGET(m_window.get()));
    }
}

void MainWindow::close() {
    if (m_window) {
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

void MainWindow::on_destroyed() {
    m_close.cancel();
    auto waits = std::move(m_waits);
    m_waits.clear();
    for (auto& wait : waits) {
        wait.timeout.cancel();
        wait.done(Json(nullptr));
    }
    if (m_events.destroyed) {
        m_events.destroyed();
    }
    m_signals.clear();
    m_window.reset();
}

void MainWindow::on_state(GdkWindowState changed, GdkWindowState now) {
    m_state = now;
    if ((changed & GDK_WINDOW_STATE_MAXIMIZED) && m_events.maximized_changed) {
        m_events.maximized_changed();
    }
    for (auto it = m_waits.begin(); it != m_waits.end();) {
        if (changed & it->mask) {
            auto done = std::move(it->done);
            it = m_waits.erase(it);
            done(Json(nullptr));
        } else {
            ++it;
        }
    }
}

void MainWindow::wait_for(GdkWindowState mask, Reply done) {
    std::uint64_t id = m_next_wait++;
    auto& wait = m_waits.emplace_back(Wait{id, mask, std::move(done), MainLoopSource()});
    wait.timeout = MainLoopSource::timeout(kWindowWait, [this, id] { settle(id); });
}

void MainWindow::settle(std::uint64_t id) {
    for (auto it = m_waits.begin(); it != m_waits.end(); ++it) {
        if (it->id == id) {
            auto done = std::move(it->done);
            m_waits.erase(it);
            done(Json(nullptr));
            return;
        }
    }
}

void MainWindow::operate(WindowOperation operation, const LastPress& press, Reply done) {
    GtkWindow* window = m_window.get();
    if (!window) {
        done(fail("The window is closed."));
        return;
    }
    switch (operation) {
        case WindowOperation::Minimize:
            wait_for(GDK_WINDOW_STATE_ICONIFIED, std::move(done));
            gtk_window_iconify(window);
            return;
        case WindowOperation::ToggleMaximize: {
            bool maximized = m_state & GDK_WINDOW_STATE_MAXIMIZED;
            wait_for(GDK_WINDOW_STATE_MAXIMIZED, std::move(done));
            if (maximized) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
            return;
        }
        case WindowOperation::IsMaximized:
            done(Json(bool(m_state & GDK_WINDOW_STATE_MAXIMIZED)));
            return;
        case WindowOperation::Close:
            done(Json(nullptr));
            // After the answer has been handed over.
            m_close = MainLoopSource::idle([this] { close(); });
            return;
        case WindowOperation::EnterFullScreen:
        case WindowOperation::LeaveFullScreen: {
            bool wanted = operation == WindowOperation::EnterFullScreen;
            if (bool(m_state & GDK_WINDOW_STATE_FULLSCREEN) == wanted) {
                done(Json(nullptr));
                return;
            }
            wait_for(GDK_WINDOW_STATE_FULLSCREEN, std::move(done));
            if (wanted) {
                gtk_window_fullscreen(window);
            } else {
                gtk_window_unfullscreen(window);
            }
            return;
        }
        case WindowOperation::IsFullScreen:
            done(Json(bool(m_state & GDK_WINDOW_STATE_FULLSCREEN)));
            return;
        case WindowOperation::StartDragging: {
            const GdkEventButton* pressed = press.last();
            if (!pressed) {
                done(fail("Dragging needs a pressed mouse button."));
                return;
            }
            gtk_window_begin_move_drag(window, static_cast<gint>(pressed->button),
                                       static_cast<gint>(pressed->x_root),
                                       static_cast<gint>(pressed->y_root), pressed->time);
            done(Json(nullptr));
            return;
        }
    }
}

}  // namespace framework::gtk
