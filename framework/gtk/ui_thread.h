#pragma once

namespace framework::gtk {

// The thread that started GTK. Every GTK and WebKit object is made, used and let go there.
void mark_ui_thread();
bool on_ui_thread();

// Reports, through the log, a use of such an object from any other thread. Cheap enough for
// every call: release builds keep it, so that a test run notices the fault.
void expect_ui_thread(const char* what);

}  // namespace framework::gtk
