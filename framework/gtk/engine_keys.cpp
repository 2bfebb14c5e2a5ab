#include "framework/gtk/engine_keys.h"

#include <cstring>

#include "framework/config.h"
#include "framework/gtk/accelerators.h"

namespace framework::gtk {

bool scroll_to_edge_for_key(WebKitWebView* view, const GdkEventKey& event) {
    guint key = event.keyval;
    bool top = key == GDK_KEY_Home || key == GDK_KEY_KP_Home;
    bool bottom = key == GDK_KEY_End || key == GDK_KEY_KP_End;
    if (!view || (!top && !bottom) || modifiers_of(event.state) != kControl) {
        return false;
    }
    // Re-sending the plain key does not do: the engine's keyboard scrolling stops short once the
    // real key is let go.
    const char* script = top ? "document.scrollingElement?.scrollTo({left: scrollX, top: 0})"
                             : "document.scrollingElement?.scrollTo({left: scrollX, top: "
                               "document.scrollingElement.scrollHeight})";
    webkit_web_view_evaluate_javascript(view, script, static_cast<gssize>(std::strlen(script)),
                                        "tavrolin-keys", nullptr, nullptr, nullptr, nullptr);
    return true;
}

}  // namespace framework::gtk
