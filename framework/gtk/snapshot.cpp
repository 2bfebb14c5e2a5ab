/*
 * Asks WebKit for the visible region of a view and turns the drawn surface into a compressed
 * picture. The size cap and the callback travel through the asynchronous call in a heap-allocated
 * Pending, which snapshot_ready takes back. Each path there calls done once: with the engine's
 * error, the error of shrink_picture, or the picture.
 */
#include "framework/gtk/snapshot.h"

#include <memory>
#include <utility>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/picture.h"
#include "framework/gtk/ui_thread.h"

namespace framework::gtk {
namespace {

using Surface = GPtr<cairo_surface_t, cairo_surface_destroy>;
using ErrorPtr = GPtr<GError, g_error_free>;

struct Pending {
    PixelSize cap;
    SnapshotReply done;
};

constexpr PictureTexts kPageTexts{"The engine gave no picture of the page.",
                                  "The page shows nothing to take a picture of.",
                                  "The picture of the page could not be read.",
                                  "The picture of the page could not be compressed."};

void snapshot_ready(GObject* source, GAsyncResult* result, gpointer data) {
    // Owns the request from here on, so the early returns free it too.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* raw_error = nullptr;
    Surface picture(
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    // Wrapped only after the finish call, which is what fills raw_error; null on success.
    ErrorPtr error(raw_error);
    if (!picture) {
        pending->done(fail(error ? error->message : kPageTexts.none));
        return;
    }
    auto snapshot = shrink_picture(picture.get(), pending->cap, PictureEncoding::Jpeg, kPageTexts);
    if (!snapshot) {
        pending->done(fail(snapshot.error()));
        return;
    }
    pending->done(std::optional<Snapshot>(std::move(*snapshot)));
}

}  // namespace

void take_snapshot(WebKitWebView* view, GCancellable* cancellable, PixelSize cap,
                   SnapshotReply done) {
    expect_ui_thread("A web view's snapshot");
    // Handed over to snapshot_ready, which also runs when the request is cancelled.
    auto* pending = new Pending{cap, std::move(done)};
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 cancellable, snapshot_ready, pending);
}

}  // namespace framework::gtk
