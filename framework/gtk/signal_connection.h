#pragma once

#include <glib-object.h>

namespace framework::gtk {

// One handler on a signal of an object, disconnected when this goes (unless the object went
// first). Whoever owns this owns the data the handler is given, so neither outlives the other.
class SignalConnection {
public:
    SignalConnection();
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data,
                     GConnectFlags flags = GConnectFlags(0));
    ~SignalConnection();
    SignalConnection(SignalConnection&& other) noexcept;
    SignalConnection& operator=(SignalConnection&& other) noexcept;
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    void disconnect();

private:
    void take(SignalConnection& other);

    GWeakRef m_instance;
    gulong m_handler = 0;
};

}  // namespace framework::gtk
