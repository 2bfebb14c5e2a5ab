#pragma once

#include <string_view>

namespace framework::log {

// The program's own log. The core writes to it; the platform decides where it goes (the GTK back
// end hands it to GLib's structured log, where it stays silent unless asked for). Messages name
// commands, callers and web view labels, never page addresses or command arguments.
enum class Level {
    Debug,
    Info,
    // A fault of the program itself, never of its input.
    Critical,
};

using Sink = void (*)(Level level, std::string_view message);

// Set once, before the application starts; without a sink messages go nowhere.
void set_sink(Sink sink);
void write(Level level, std::string_view message);

inline void debug(std::string_view message) {
    write(Level::Debug, message);
}
inline void info(std::string_view message) {
    write(Level::Info, message);
}
inline void critical(std::string_view message) {
    write(Level::Critical, message);
}

// Something that lives on the UI thread only was used from another one. Logged as a critical in
// every build, so a test run notices; a debug build stops at the spot.
void ui_thread_fault(std::string_view what);

}  // namespace framework::log
