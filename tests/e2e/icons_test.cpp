// The sites' icons as a user meets them: a page's icon in its tab and in the address bar, the
// globe for a page without one, and the favorites' icons, which the profile keeps for the next
// chrome.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// A square PNG of one colour, 0xRRGGBBAA.
std::string solid_png(guint32 colour, int side) {
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
    gdk_pixbuf_fill(pixels, colour);
    gchar* buffer = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixels, &buffer, &length, "png", nullptr, nullptr);
    std::string png(buffer, length);
    g_free(buffer);
    g_object_unref(pixels);
    return png;
}

std::string icon_page(const std::string& title, const std::string& icon) {
    return "<!doctype html><html><head><title>" + title + "</title><link rel=\"icon\" href=\"" +
           icon +
           "\"></head><body style=\"margin:0\"><p id=\"text\" style=\"font:40px "
           "sans-serif;margin:0;padding:40px\">A page with an icon.</p></body></html>";
}

// What an image of the chrome shows: its source's kind, its size and the colour at its centre,
// as [isPng, width, height, r, g, b, a]; null when there is no such image.
const char* const kPictureOf = R"js(
  const image = document.querySelector(SELECTOR);
  if (!image) return null;
  const source = image.getAttribute("src") ?? "";
  const picture = new Image();
  picture.src = source;
  await picture.decode();
  const canvas = document.createElement("canvas");
  canvas.width = picture.naturalWidth;
  canvas.height = picture.naturalHeight;
  const context = canvas.getContext("2d");
  context.drawImage(picture, 0, 0);
  const [r, g, b, a] = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
  return [source.startsWith("data:image/png;base64,"), canvas.width, canvas.height, r, g, b, a];
)js";

class Icons : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        server().page("/red.png", solid_png(0xff0000ff, 48), "image/png");
        server().page("/blue.png", solid_png(0x0000ffff, 16), "image/png");
        server().page("/blue", icon_page("Blue", "/blue.png"));
        server().page("/red", icon_page("Red", "/red.png"));
        server().page("/plain", text_page("Plain"));
        if (run("shell",
                "const stored = localStorage.length; localStorage.clear(); return stored;") != 0) {
            reload_shell();
            await_shell();
        }
    }

    Json picture(const std::string& selector) {
        std::string body = kPictureOf;
        body.replace(body.find("SELECTOR"), 8, Json(selector).dump());
        return run("shell", body);
    }

    std::string source(const std::string& selector) {
        Json found = run("shell", "return document.querySelector(" + Json(selector).dump() +
                                      ")?.getAttribute('src') ?? null;");
        return found.is_string() ? found.get<std::string>() : "";
    }

    // The globe, as the caption always shows it.
    std::string globe() { return source("#caption-icon img"); }

    bool shows(const std::string& selector, const Json& expected) {
        return wait_until([&] { return picture(selector) == expected; });
    }
};

const char* const kTabIcon = "#tabs .tab.active .tab-select img";
const char* const kAddressIcon = "#address-icon img";

TEST_F(Icons, APagesIconShowsInItsTabAndTheAddressBarAndTheGlobeOtherwise) {
    ASSERT_FALSE(globe().empty());
    EXPECT_EQ(source(kTabIcon), globe());
    std::string label = load_in_tab("/red");
    ASSERT_FALSE(label.empty());
    // Shrunk to fit the chrome's bound, as a PNG of the page's own colour.
    Json red = Json::array({true, 32, 32, 255, 0, 0, 255});
    EXPECT_TRUE(shows(kTabIcon, red)) << picture(kTabIcon).dump();
    EXPECT_TRUE(shows(kAddressIcon, red)) << picture(kAddressIcon).dump();
    EXPECT_GE(server().requests("/red.png"), 1);

    // The next page's icon, small enough to stay as it is.
    run(label, "location.href = '/blue'; return null;");
    EXPECT_TRUE(shows(kTabIcon, Json::array({true, 16, 16, 0, 0, 255, 255})))
        << picture(kTabIcon).dump();

    // A page without one has the globe again.
    run(label, "location.href = '/plain'; return null;");
    EXPECT_TRUE(wait_until([&] { return source(kTabIcon) == globe(); })) << source(kTabIcon);
    EXPECT_EQ(source(kAddressIcon), globe());
}

TEST_F(Icons, AFavoriteShowsItsSitesIconAndTheNextChromeFindsItInTheProfile) {
    std::string label = load_in_tab("/red");
    ASSERT_FALSE(label.empty());
    Json red = Json::array({true, 32, 32, 255, 0, 0, 255});
    ASSERT_TRUE(shows(kTabIcon, red));
    keys("ctrl+d");
    EXPECT_TRUE(shows("#favorites-strip button img", red))
        << picture("#favorites-strip button img").dump();
    EXPECT_EQ(run("shell", "return document.querySelector('#favorites-strip button').textContent;"),
              "Red");

    reload_shell();
    await_shell();
    EXPECT_TRUE(shows("#favorites-strip button img", red))
        << picture("#favorites-strip button img").dump();
    EXPECT_TRUE(shows("#start-favorites-list button img", red));
}

}  // namespace
}  // namespace e2e
