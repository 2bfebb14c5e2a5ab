/*
 * Passes messages to one process-wide sink, held in an atomic so it can be replaced while other
 * threads write. Without a sink they are dropped.
 */
#include "framework/log.h"

#include <atomic>
#include <cassert>
#include <string>

namespace framework::log {
namespace {

std::atomic<Sink> g_sink{nullptr};

}  // namespace

void set_sink(Sink sink) {
    g_sink.store(sink);
}

void write(Level level, std::string_view message) {
    if (Sink sink = g_sink.load()) {
        sink(level, message);
    }
}

void ui_thread_fault(std::string_view what) {
    critical(std::string(what) + " was used off the UI thread.");
    assert(!"a UI-thread-only object was used off the UI thread");
}

}  // namespace framework::log
