/*
 * Icons come from WebKit's favicon database, which keep_icons_in() turns on for a context by
 * naming its folder. look_up_icon() starts an asynchronous query, icon_found() finishes it, and
 * icon_picture() turns the surface into a small PNG. Failures in a look-up reach the caller as an
 * empty optional, not as an error.
 */
#include "framework/gtk/page_icon.h"

#include <memory>
#include <optional>
#include <utility>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/picture.h"
#include "framework/gtk/ui_thread.h"

namespace framework::gtk {
namespace {

using Surface = GPtr<cairo_surface_t, cairo_surface_destroy>;
using ErrorPtr = GPtr<GError, g_error_free>;

// Carries the reply through the C callback's data pointer.
struct Lookup {
    SnapshotReply done;
};

void icon_found(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the object look_up_icon() allocated, so each return below frees it.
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
    // An icon that cannot be shrunk or compressed counts as none, and the text of the failure is
    // dropped.
    auto picture = icon_picture(icon.get());
    lookup->done(picture ? std::optional<Snapshot>(std::move(*picture))
                         : std::optional<Snapshot>());
}

}  // namespace

Result<Snapshot> icon_picture(cairo_surface_t* icon) {
    static constexpr PictureTexts kIconTexts{"The engine gave no picture of the icon.",
                                             "The icon is empty.",
                                             "The picture of the icon could not be read.",
                                             "The picture of the icon could not be compressed."};
    return shrink_picture(icon, kIconCap, PictureEncoding::Png, kIconTexts);
}

void keep_icons_in(WebKitWebContext* context, const std::string& folder) {
    webkit_web_context_set_favicon_database_directory(context, folder.c_str());
}

void look_up_icon(WebKitWebContext* context, const std::string& page_url, GCancellable* cancellable,
                  SnapshotReply done) {
    expect_ui_thread("An icon's look-up");
    WebKitFaviconDatabase* database = webkit_web_context_get_favicon_database(context);
    // Here done runs before look_up_icon() returns, so a caller must be ready for its answer by
    // the time it calls.
    if (!database) {
        done(std::optional<Snapshot>());
        return;
    }
    // The Lookup now belongs to icon_found(), which runs once even when the wait is cancelled.
    webkit_favicon_database_get_favicon(database, page_url.c_str(), cancellable, icon_found,
                                        new Lookup{std::move(done)});
}

}  // namespace framework::gtk
