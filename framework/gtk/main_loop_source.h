#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace framework::gtk {

// A callback queued on the main loop: once when the loop is idle, once after a delay, or after
// every delay. Removed when this goes, so that a callback never runs after what it points at.
class MainLoopSource {
public:
    MainLoopSource() = default;
    static MainLoopSource idle(std::function<void()> callback,
                               int priority = G_PRIORITY_DEFAULT_IDLE);
    static MainLoopSource timeout(std::chrono::milliseconds delay, std::function<void()> callback);
    static MainLoopSource every(std::chrono::milliseconds delay, std::function<void()> callback,
                                int priority = G_PRIORITY_DEFAULT);

    ~MainLoopSource() { cancel(); }
    MainLoopSource(MainLoopSource&& other) noexcept;
    MainLoopSource& operator=(MainLoopSource&& other) noexcept;
    MainLoopSource(const MainLoopSource&) = delete;
    MainLoopSource& operator=(const MainLoopSource&) = delete;

    // Whether the callback is still to run (or to run again).
    bool pending() const;
    void cancel();

private:
    static MainLoopSource attach(GSource* source, int priority, bool repeat,
                                 std::function<void()> callback);
    GSource* m_source = nullptr;
};

}  // namespace framework::gtk
