#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/main_loop_source.h"

namespace framework::gtk {

// A close that the user or the system asked of the window: a script tells the document, and the
// window may go once that script has run or the wait is over, whichever comes first, so that a
// document that hangs never keeps the window. Going first, it calls nothing.
class CloseRequest {
public:
    CloseRequest(WebKitWebView* view, const std::string& script, std::chrono::milliseconds wait,
                 std::function<void()> done);
    ~CloseRequest();
    CloseRequest(const CloseRequest&) = delete;
    CloseRequest& operator=(const CloseRequest&) = delete;

private:
    void finish();

    GObjectPtr<GCancellable> m_cancel;
    MainLoopSource m_timeout;
    std::function<void()> m_done;
};

}  // namespace framework::gtk
