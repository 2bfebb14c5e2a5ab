#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/main_loop_source.h"
#include "framework/gtk/signal_connection.h"
#include "framework/result.h"
#include "framework/web_view.h"

namespace framework::gtk {

// The largest picture a page may send of its icon, in pixels each way, and the longest message
// that carries it: a PNG data address, which for 64 × 64 pixels stays well below.
inline constexpr int kPageIconSide = 64;
inline constexpr std::size_t kPageIconMessageMax = 64 * 1024;
// The least time between two page-made icons handed on; the last one sent meanwhile wins.
inline constexpr std::chrono::milliseconds kPageIconGap{250};

// A picture of its icon that a page sent: a "data:image/png;base64," address within
// kPageIconMessageMax bytes, of a PNG of at most kPageIconSide pixels each way, decoded and made
// again as icon_picture makes the engine's.
Result<Snapshot> page_made_icon(std::string_view message);

// A page's icon as the user sees it in the tab. The engine takes the icon a page links to as the
// page loads, and never again; a script in a world of its own, which the page's scripts cannot
// reach, follows the page's icon links after that and sends a small picture of the icon they
// come to. A picture the page made wins over the engine's until the next document.
class PageIconWatch {
public:
    using Changed = std::function<void(const std::optional<Snapshot>& icon)>;

    // Adds the script and its message handler to the view's content manager, the view's alone.
    PageIconWatch(WebKitWebView* view, Changed changed);
    PageIconWatch(const PageIconWatch&) = delete;
    PageIconWatch& operator=(const PageIconWatch&) = delete;

private:
    void engine_icon_changed();
    void load_changed(WebKitLoadEvent event);
    void received(JSCValue* value);
    void hand_on();

    WebKitWebView* m_view;
    Changed m_changed;
    // The document has shown a picture of its own making.
    bool m_made = false;
    // A main-frame load has started and not yet committed or ended.
    bool m_provisional = false;
    // The newest message not yet handed on, and the wait after the last one that was.
    std::optional<std::string> m_pending;
    MainLoopSource m_gap;
    SignalConnection m_favicon;
    SignalConnection m_load;
    SignalConnection m_messages;
};

}  // namespace framework::gtk
