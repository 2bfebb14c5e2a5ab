/*
 * Ties a signal handler to a weak reference, so the connection does not keep the sender alive and
 * the sender may go first. A handler id of zero means that nothing is connected.
 */
#include "framework/gtk/signal_connection.h"

#include <utility>

#include "framework/gtk/ui_thread.h"

namespace framework::gtk {

SignalConnection::SignalConnection() {
    g_weak_ref_init(&m_instance, nullptr);
}

SignalConnection::SignalConnection(gpointer instance, const char* signal, GCallback handler,
                                   gpointer data, GConnectFlags flags) {
    g_weak_ref_init(&m_instance, instance);
    m_handler = g_signal_connect_data(instance, signal, handler, data, nullptr, flags);
}

SignalConnection::~SignalConnection() {
    disconnect();
    g_weak_ref_clear(&m_instance);
}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept {
    g_weak_ref_init(&m_instance, nullptr);
    take(other);
}

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
        // take overwrites m_handler, so the handler held so far must go first or its id would be
        // lost.
        disconnect();
        take(other);
    }
    return *this;
}

// A GWeakRef is bound to its own address, so the target is set anew rather than copied. The strong
// reference from g_weak_ref_get is null if the object is gone.
void SignalConnection::take(SignalConnection& other) {
    gpointer instance = g_weak_ref_get(&other.m_instance);
    g_weak_ref_set(&m_instance, instance);
    if (instance) {
        g_object_unref(instance);
    }
    g_weak_ref_set(&other.m_instance, nullptr);
    m_handler = std::exchange(other.m_handler, 0);
}

void SignalConnection::disconnect() {
    // Zeroed first, so a repeated call, or one on an empty connection, ends before the thread
    // check.
    gulong handler = std::exchange(m_handler, 0);
    if (!handler) {
        return;
    }
    expect_ui_thread("A signal connection");
    if (gpointer instance = g_weak_ref_get(&m_instance)) {
        g_signal_handler_disconnect(instance, handler);
        g_object_unref(instance);
    }
    g_weak_ref_set(&m_instance, nullptr);
}

}  // namespace framework::gtk
