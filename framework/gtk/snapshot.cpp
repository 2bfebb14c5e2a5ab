#include "framework/gtk/snapshot.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <memory>
#include <string>
#include <utility>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/ui_thread.h"

namespace framework::gtk {
namespace {

using Surface = GPtr<cairo_surface_t, cairo_surface_destroy>;
using Context = GPtr<cairo_t, cairo_destroy>;
using ErrorPtr = GPtr<GError, g_error_free>;

// Small pictures of pages: JPEG keeps them a tenth of a PNG's size, and pages show no
// transparency worth keeping.
constexpr const char* kQuality = "85";

struct Pending {
    PixelSize cap;
    SnapshotReply done;
};

Result<Snapshot> shrink_and_compress(cairo_surface_t* picture, PixelSize cap) {
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE) {
        return fail("The engine gave no picture of the page.");
    }
    // The engine's picture is in device pixels; the cap counts those as well.
    PixelSize source{cairo_image_surface_get_width(picture),
                     cairo_image_surface_get_height(picture)};
    PixelSize size = fit_within(source, cap);
    if (size.width == 0) {
        return fail("The page shows nothing to take a picture of.");
    }
    Surface small(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
    {
        Context cr(cairo_create(small.get()));
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        cairo_scale(cr.get(), static_cast<double>(size.width) / source.width,
                    static_cast<double>(size.height) / source.height);
        // The device scale would scale the picture a second time.
        cairo_surface_set_device_scale(picture, 1, 1);
        cairo_set_source_surface(cr.get(), picture, 0, 0);
        // GOOD averages every source pixel when shrinking, so text thins out instead of
        // breaking into dots.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(small.get());
    auto pixels = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_surface(small.get(), 0, 0, size.width, size.height));
    if (!pixels) {
        return fail("The picture of the page could not be read.");
    }
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixels.get(), &buffer, &length, "jpeg", &raw_error, "quality",
                                   kQuality, nullptr)) {
        ErrorPtr error(raw_error);
        return fail(error ? error->message : "The picture of the page could not be compressed.");
    }
    GPtr<gchar, g_free> owned(buffer);
    return Snapshot{"image/jpeg", std::string(buffer, length), size};
}

void snapshot_ready(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* raw_error = nullptr;
    Surface picture(
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    ErrorPtr error(raw_error);
    if (!picture) {
        pending->done(fail(error ? error->message : "The engine gave no picture of the page."));
        return;
    }
    auto snapshot = shrink_and_compress(picture.get(), pending->cap);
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
    auto* pending = new Pending{cap, std::move(done)};
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 cancellable, snapshot_ready, pending);
}

}  // namespace framework::gtk
