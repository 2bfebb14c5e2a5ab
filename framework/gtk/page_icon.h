#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "framework/result.h"
#include "framework/web_view.h"

namespace framework::gtk {

// A page's icon as the engine draws it, shrunk to fit kIconCap (never grown) and kept as a PNG
// with its transparency.
Result<Snapshot> icon_picture(cairo_surface_t* icon);

// The engine keeps the icons of the pages it has shown in a database in the folder, across runs.
// Only before anything has loaded in the context.
void keep_icons_in(WebKitWebContext* context, const std::string& folder);

// The icon the database holds for a page's address, or none; done is called once, on the UI
// thread. Cancelling answers none.
void look_up_icon(WebKitWebContext* context, const std::string& page_url, GCancellable* cancellable,
                  SnapshotReply done);

}  // namespace framework::gtk
