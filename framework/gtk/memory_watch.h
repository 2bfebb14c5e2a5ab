#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "framework/gtk/main_loop_source.h"

namespace framework::gtk {

// Stops a web process of this program once its own memory passes a limit. The engine's memory
// monitor can do that too, but each of its looks reads the whole memory map of every web
// process, which costs more than everything else an idle browser does; this reads one line per
// process. A process it stopped reports as a crash to its views, so it keeps when it last
// stopped one for them to tell.
class MemoryWatch {
public:
    // Looks every so often from the main loop; a limit of 0 watches nothing.
    MemoryWatch(std::uint64_t limit_bytes, std::chrono::milliseconds every);
    ~MemoryWatch();
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // Whether a web process ended lately could be one this stopped.
    bool stopped_one_lately() const;

private:
    struct Watched {
        int pidfd = -1;
        bool web_process = false;
    };

    void look();
    void forget(std::map<pid_t, Watched>::iterator it);

    std::uint64_t m_limit_bytes;
    std::map<pid_t, Watched> m_children;
    unsigned m_looks = 0;
    std::optional<std::chrono::steady_clock::time_point> m_last_stop;
    MainLoopSource m_timer;
};

}  // namespace framework::gtk
