/*
 * Keeps one thread id in an atomic, so that any thread can compare itself with it.
 */
#include "framework/gtk/ui_thread.h"

#include <atomic>
#include <thread>

#include "framework/log.h"

namespace framework::gtk {
namespace {

// Until mark_ui_thread runs, this is the id of no thread, so on_ui_thread is false everywhere.
std::atomic<std::thread::id> g_ui_thread;

}  // namespace

void mark_ui_thread() {
    g_ui_thread.store(std::this_thread::get_id());
}

bool on_ui_thread() {
    return std::this_thread::get_id() == g_ui_thread.load();
}

void expect_ui_thread(const char* what) {
    if (!on_ui_thread()) {
        log::ui_thread_fault(what);
    }
}

}  // namespace framework::gtk
