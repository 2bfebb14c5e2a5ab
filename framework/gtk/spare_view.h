#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "framework/gtk/drawing_mode.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/main_loop_source.h"
#include "framework/gtk/signal_connection.h"

namespace framework::gtk {

class OverlayLayout;

// A child web view made ahead of need, so that the next page skips the start of a web process
// (most of a new tab's time). It loads nothing: running a script in its empty document is what
// starts its web process, and leaves no load and no history behind. It waits in the window's
// layout, never shown, so that it starts as a part of the window as a new view would, until it
// is taken.
class SpareView {
public:
    // What a taken spare is made of: a view and the content manager it was made with, which
    // takes the page's scripts.
    struct Parts {
        GObjectPtr<WebKitWebView> view;
        GObjectPtr<WebKitUserContentManager> content;
    };

    SpareView() = default;
    ~SpareView() { release(); }
    SpareView(const SpareView&) = delete;
    SpareView& operator=(const SpareView&) = delete;

    // Makes one, unless one is kept already.
    void prepare(WebKitWebContext* context, DrawingMode mode, OverlayLayout* layout);
    // Hands the one kept over, or nothing.
    std::optional<Parts> take();
    // Lets the one kept go, and its web process with it.
    void release();

    bool kept() const { return static_cast<bool>(m_parts.view); }
    WebKitWebView* view() const { return m_parts.view.get(); }
    // Whether its web process has started and answered.
    bool ready() const { return kept() && *m_ready; }

private:
    Parts m_parts;
    OverlayLayout* m_layout = nullptr;
    SignalConnection m_ended;
    // Let go from the event loop, once the engine is done telling of the process's end.
    MainLoopSource m_drop;
    // Shared with the script's answer, which may come after this spare was taken or let go.
    std::shared_ptr<bool> m_ready = std::make_shared<bool>(false);
};

}  // namespace framework::gtk
