#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace framework::gtk {

// WebKit binds Ctrl+Home and Ctrl+End only in editable text, so in the rest of a page they do
// nothing although the plain keys scroll it to its top and its end. A press of one of them that
// the page left unused scrolls the page's document to that end, from a script world of its own
// that the page's scripts cannot reach. True when the press was one of them.
bool scroll_to_edge_for_key(WebKitWebView* view, const GdkEventKey& event);

}  // namespace framework::gtk
