#include "framework/gtk/page_icon_watch.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <array>
#include <utility>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/page_icon.h"
#include "framework/gtk/script_reply.h"
#include "framework/log.h"

namespace framework::gtk {
namespace {

constexpr const char* kWorld = "tavrolin-icons";
constexpr const char* kHandler = "icon";
constexpr std::string_view kPrefix = "data:image/png;base64,";

// Watches the document's icon links once it is parsed: what the engine saw up to then is its own
// to show. A change loads the icon the links come to, draws it small and sends it; an icon from
// another site would taint the canvas and is left to the engine. Only the newest change is sent.
const char* const kScript = R"js((() => {
  const handler = window.webkit?.messageHandlers?.icon;
  if (!handler || window.top !== window) return;
  const side = 64;
  let shown = null;
  let asked = 0;

  const current = () => {
    const links = document.querySelectorAll("link[rel~='icon' i][href]");
    return links.length ? links[links.length - 1].href : null;
  };
  const ours = (address) => {
    try {
      const url = new URL(address);
      return url.protocol === "data:" || url.protocol === "blob:" ||
             (location.origin !== "null" && url.origin === location.origin);
    } catch {
      return false;
    }
  };
  const send = (image, turn) => {
    if (turn !== asked) return;
    const width = image.naturalWidth || side;
    const height = image.naturalHeight || side;
    const scale = Math.min(1, side / Math.max(width, height));
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(width * scale));
    canvas.height = Math.max(1, Math.round(height * scale));
    canvas.getContext("2d").drawImage(image, 0, 0, canvas.width, canvas.height);
    let picture;
    try {
      picture = canvas.toDataURL("image/png");
    } catch {
      return;
    }
    handler.postMessage(picture).catch(() => {});
  };
  const check = () => {
    const address = current();
    if (address === shown) return;
    shown = address;
    const turn = ++asked;
    if (!address || !ours(address)) return;
    const image = new Image();
    image.onload = () => send(image, turn);
    image.src = address;
  };
  const relevant = (records) => records.some((record) => {
    if (record.type === "attributes") return record.target.localName === "link";
    const nodes = [...record.addedNodes, ...record.removedNodes];
    return nodes.some((node) => node.nodeType === Node.ELEMENT_NODE &&
                                (node.localName === "link" || node.querySelector("link")));
  });
  const watch = () => {
    shown = current();
    new MutationObserver((records) => {
      if (relevant(records)) check();
    }).observe(document, {subtree: true, childList: true, attributes: true,
                          attributeFilter: ["href", "rel"]});
  };
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", watch, {once: true});
  } else {
    watch();
  }
})();)js";

using Surface = GPtr<cairo_surface_t, cairo_surface_destroy>;
using Context = GPtr<cairo_t, cairo_destroy>;
using ErrorPtr = GPtr<GError, g_error_free>;

bool is_base64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    std::size_t end = text.find_first_of('=');
    if (end != std::string_view::npos &&
        (text.size() - end > 2 || text.find_first_not_of('=', end) != std::string_view::npos)) {
        return false;
    }
    for (char c : text.substr(0, end)) {
        if (!g_ascii_isalnum(c) && c != '+' && c != '/') {
            return false;
        }
    }
    return true;
}

// The size a PNG's header gives, before anything is decoded: a small message can claim a huge
// picture, which the decoder would make room for.
std::optional<PixelSize> png_size(const std::string& png) {
    static constexpr std::array<unsigned char, 16> kStart{
        0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (png.size() < kStart.size() + 8) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kStart.size(); ++i) {
        if (static_cast<unsigned char>(png[i]) != kStart[i]) {
            return std::nullopt;
        }
    }
    auto number = [&](std::size_t at) {
        guint32 value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value << 8 | static_cast<unsigned char>(png[at + i]);
        }
        return value;
    };
    guint32 width = number(16);
    guint32 height = number(20);
    if (width > static_cast<guint32>(kPageIconSide) ||
        height > static_cast<guint32>(kPageIconSide)) {
        return PixelSize{kPageIconSide + 1, kPageIconSide + 1};
    }
    return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

Result<Snapshot> page_made_icon(std::string_view message) {
    if (message.size() > kPageIconMessageMax) {
        return fail("The page's icon is too long a message.");
    }
    if (message.substr(0, kPrefix.size()) != kPrefix ||
        !is_base64(message.substr(kPrefix.size()))) {
        return fail("The page's icon is not a PNG data address.");
    }
    std::string text(message.substr(kPrefix.size()));
    gsize length = 0;
    GPtr<guchar, g_free> decoded(g_base64_decode(text.c_str(), &length));
    std::string png(reinterpret_cast<const char*>(decoded.get()), length);
    auto claimed = png_size(png);
    if (!claimed) {
        return fail("The page's icon is not a PNG.");
    }
    if (claimed->width == 0 || claimed->height == 0 || claimed->width > kPageIconSide ||
        claimed->height > kPageIconSide) {
        return fail("The page's icon is not of a size an icon has.");
    }
    GError* raw_error = nullptr;
    auto loader =
        GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", &raw_error));
    ErrorPtr error(raw_error);
    if (!loader) {
        return fail("The page's icon cannot be read here.");
    }
    bool read = gdk_pixbuf_loader_write(loader.get(), decoded.get(), length, &raw_error);
    error.reset(raw_error);
    raw_error = nullptr;
    // Closed either way, so that the loader is done with the data when it goes.
    bool closed = gdk_pixbuf_loader_close(loader.get(), read ? &raw_error : nullptr);
    error.reset(raw_error);
    GdkPixbuf* pixels = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!read || !closed || !pixels) {
        return fail("The page's icon is a broken PNG.");
    }
    int width = gdk_pixbuf_get_width(pixels);
    int height = gdk_pixbuf_get_height(pixels);
    if (width != claimed->width || height != claimed->height) {
        return fail("The page's icon is a broken PNG.");
    }
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        Context cr(cairo_create(surface.get()));
        gdk_cairo_set_source_pixbuf(cr.get(), pixels, 0, 0);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(surface.get());
    return icon_picture(surface.get());
}

PageIconWatch::PageIconWatch(WebKitWebView* view, Changed changed)
    : m_view(view), m_changed(std::move(changed)) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    GPtr<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new_for_world(
        kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                           kWorld);
    std::string signal = std::string("script-message-with-reply-received::") + kHandler;
    m_messages = SignalConnection(
        content, signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       PageIconWatch* self) -> gboolean {
            ScriptReply(reply, jsc_value_get_context(value)).answer(Json(nullptr));
            self->received(value);
            return TRUE;
        }),
        this);
    m_favicon = SignalConnection(view, "notify::favicon",
                                 G_CALLBACK(+[](WebKitWebView*, GParamSpec*, PageIconWatch* self) {
                                     self->engine_icon_changed();
                                 }),
                                 this);
    m_load = SignalConnection(view, "load-changed",
                              G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event,
                                             PageIconWatch* self) { self->load_changed(event); }),
                              this);
}

void PageIconWatch::engine_icon_changed() {
    // The engine speaks of the icon the page linked to as it loaded, or of another tab's load of
    // the same address: never newer than what the page made since.
    if (m_made) {
        return;
    }
    std::optional<Snapshot> picture;
    // A picture that cannot be read counts as none: the page shows without its icon.
    if (cairo_surface_t* icon = webkit_web_view_get_favicon(m_view)) {
        if (auto made = icon_picture(icon)) {
            picture = std::move(*made);
        }
    }
    m_changed(picture);
}

void PageIconWatch::load_changed(WebKitLoadEvent event) {
    // While a load is provisional the view already gives the next address, which a picture from
    // the document on its way out must not go under: the wait drops it. Once the next document
    // commits, nothing of the old one stays.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
        m_provisional = event == WEBKIT_LOAD_STARTED;
        m_pending.reset();
        m_gap.cancel();
    } else if (event == WEBKIT_LOAD_FINISHED) {
        m_provisional = false;
    }
    if (event == WEBKIT_LOAD_COMMITTED && std::exchange(m_made, false)) {
        engine_icon_changed();
    }
}

void PageIconWatch::received(JSCValue* value) {
    if (m_provisional) {
        return;
    }
    if (!jsc_value_is_string(value)) {
        log::info("A page sent something else than a picture of its icon.");
        return;
    }
    GPtr<GBytes, g_bytes_unref> bytes(jsc_value_to_string_as_bytes(value));
    gsize size = 0;
    const auto* data =
        bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
    if (!data || size > kPageIconMessageMax) {
        log::info("A page sent too long a picture of its icon.");
        return;
    }
    m_pending = std::string(data, size);
    if (!m_gap.pending()) {
        hand_on();
    }
}

void PageIconWatch::hand_on() {
    if (!m_pending) {
        return;
    }
    std::string message = std::move(*m_pending);
    m_pending.reset();
    // The gap holds whether or not the picture is sound: the decoding is what it bounds.
    m_gap = MainLoopSource::timeout(kPageIconGap, [this] { hand_on(); });
    auto picture = page_made_icon(message);
    if (!picture) {
        log::info(picture.error());
        return;
    }
    m_made = true;
    m_changed(std::optional<Snapshot>(std::move(*picture)));
}

}  // namespace framework::gtk
