#pragma once

#include <webkit2/webkit2.h>

#include "framework/web_view.h"

namespace framework::gtk {

// Takes a picture of what a web view shows now, scaled down to fit within cap and compressed,
// and answers on the UI thread once the engine has drawn it. Cancelling stops the wait with a
// failure; done is called exactly once either way.
void take_snapshot(WebKitWebView* view, GCancellable* cancellable, PixelSize cap,
                   SnapshotReply done);

}  // namespace framework::gtk
