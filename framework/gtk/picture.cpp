/*
 * Draws a cairo image surface at a reduced size onto a new surface, then compresses that through
 * GdkPixbuf into the bytes of a Snapshot. The steps depend on each other: the drawing context must
 * be finished before the pixels are read, and the pixels before they are encoded. Each stage that
 * can fail returns its own text from the caller's PictureTexts, except that an encoder's own
 * message is preferred when there is one.
 */
#include "framework/gtk/picture.h"

#include <gdk/gdk.h>

#include <string>

#include "framework/geometry.h"
#include "framework/gtk/gobject_ptr.h"

namespace framework::gtk {
namespace {

using Surface = GPtr<cairo_surface_t, cairo_surface_destroy>;
using Context = GPtr<cairo_t, cairo_destroy>;
using ErrorPtr = GPtr<GError, g_error_free>;

constexpr const char* kJpegQuality = "85";

}  // namespace

Result<Snapshot> shrink_picture(cairo_surface_t* picture, PixelSize cap, PictureEncoding encoding,
                                const PictureTexts& texts) {
    // The type matters as well as the status: cairo gives width and height only for image surfaces
    // and reports 0 for others.
    if (!picture || cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE) {
        return fail(texts.none);
    }
    PixelSize source{cairo_image_surface_get_width(picture),
                     cairo_image_surface_get_height(picture)};
    PixelSize size = fit_within(source, cap);
    if (size.width == 0) {
        return fail(texts.empty);
    }
    bool png = encoding == PictureEncoding::Png;
    // A new ARGB32 surface starts out transparent, which PNG keeps. RGB24 has no alpha, so the
    // JPEG path paints white first for see-through parts to blend with.
    Surface small(cairo_image_surface_create(png ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                             size.width, size.height));
    {
        Context cr(cairo_create(small.get()));
        if (!png) {
            cairo_set_source_rgb(cr.get(), 1, 1, 1);
            cairo_paint(cr.get());
        }
        // Each axis has its own factor, so the picture fills the target exactly even where
        // rounding changed its proportions. A 128 × 64 source with a 64 × 32 target is drawn at
        // 0.5 both ways.
        cairo_scale(cr.get(), static_cast<double>(size.width) / source.width,
                    static_cast<double>(size.height) / source.height);
        // The device scale would scale the picture a second time; the surface may be the
        // engine's own, so its scale is put back once it is drawn.
        double scale_x = 1;
        double scale_y = 1;
        cairo_surface_get_device_scale(picture, &scale_x, &scale_y);
        cairo_surface_set_device_scale(picture, 1, 1);
        cairo_set_source_surface(cr.get(), picture, 0, 0);
        // GOOD averages every source pixel when shrinking, so text thins out instead of
        // breaking into dots.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
        cairo_paint(cr.get());
        cairo_surface_set_device_scale(picture, scale_x, scale_y);
    }
    cairo_surface_flush(small.get());
    auto pixels = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_surface(small.get(), 0, 0, size.width, size.height));
    if (!pixels) {
        return fail(texts.unreadable);
    }
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* raw_error = nullptr;
    bool saved =
        png ? gdk_pixbuf_save_to_buffer(pixels.get(), &buffer, &length, "png", &raw_error, nullptr)
            : gdk_pixbuf_save_to_buffer(pixels.get(), &buffer, &length, "jpeg", &raw_error,
                                        "quality", kJpegQuality, nullptr);
    if (!saved) {
        ErrorPtr error(raw_error);
        return fail(error ? error->message : texts.uncompressed);
    }
    // The encoder allocated the buffer, so it is freed with g_free. The string is built with the
    // length because the compressed bytes may contain NULs.
    GPtr<gchar, g_free> owned(buffer);
    return Snapshot{png ? "image/png" : "image/jpeg", std::string(buffer, length), size};
}

}  // namespace framework::gtk
