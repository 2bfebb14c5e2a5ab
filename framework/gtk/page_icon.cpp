#include "framework/gtk/page_icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <memory>
#include <optional>
#include <utility>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/ui_thread.h"

namespace framework::gtk {
namespace {

using Surface = GPtr<cairo_surface_t, cairo_surface_destroy>;
using Context = GPtr<cairo_t, cairo_destroy>;
using ErrorPtr = GPtr<GError, g_error_free>;

struct Lookup {
    SnapshotReply done;
};

void icon_found(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
    GError* raw_error = nullptr;
    Surface icon(webkit_favicon_database_get_favicon_finish(WEBKIT_FAVICON_DATABASE(source), result,
                                                            &raw_error));
    ErrorPtr error(raw_error);
    // Not found, not known yet, a closed database or a cancelled wait: all mean no icon here.
    if (!icon) {
        lookup->done(std::optional<Snapshot>());
        return;
    }
    auto picture = icon_picture(icon.get());
    lookup->done(picture ? std::optional<Snapshot>(std::move(*picture))
                         : std::optional<Snapshot>());
}

}  // namespace

Result<Snapshot> icon_picture(cairo_surface_t* icon) {
    if (!icon || cairo_surface_status(icon) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(icon) != CAIRO_SURFACE_TYPE_IMAGE) {
        return fail("The engine gave no picture of the icon.");
    }
    PixelSize source{cairo_image_surface_get_width(icon), cairo_image_surface_get_height(icon)};
    PixelSize size = fit_within(source, kIconCap);
    if (size.width == 0) {
        return fail("The icon is empty.");
    }
    Surface small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    {
        Context cr(cairo_create(small.get()));
        cairo_scale(cr.get(), static_cast<double>(size.width) / source.width,
                    static_cast<double>(size.height) / source.height);
        // The surface is the engine's own: its device scale is put back once it is drawn.
        double scale_x = 1;
        double scale_y = 1;
        cairo_surface_get_device_scale(icon, &scale_x, &scale_y);
        cairo_surface_set_device_scale(icon, 1, 1);
        cairo_set_source_surface(cr.get(), icon, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
        cairo_paint(cr.get());
        cairo_surface_set_device_scale(icon, scale_x, scale_y);
    }
    cairo_surface_flush(small.get());
    auto pixels = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_surface(small.get(), 0, 0, size.width, size.height));
    if (!pixels) {
        return fail("The picture of the icon could not be read.");
    }
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixels.get(), &buffer, &length, "png", &raw_error, nullptr)) {
        ErrorPtr error(raw_error);
        return fail(error ? error->message : "The picture of the icon could not be compressed.");
    }
    GPtr<gchar, g_free> owned(buffer);
    return Snapshot{"image/png", std::string(buffer, length), size};
}

void keep_icons_in(WebKitWebContext* context, const std::string& folder) {
    webkit_web_context_set_favicon_database_directory(context, folder.c_str());
}

void look_up_icon(WebKitWebContext* context, const std::string& page_url, GCancellable* cancellable,
                  SnapshotReply done) {
    expect_ui_thread("An icon's look-up");
    WebKitFaviconDatabase* database = webkit_web_context_get_favicon_database(context);
    if (!database) {
        done(std::optional<Snapshot>());
        return;
    }
    webkit_favicon_database_get_favicon(database, page_url.c_str(), cancellable, icon_found,
                                        new Lookup{std::move(done)});
}

}  // namespace framework::gtk
