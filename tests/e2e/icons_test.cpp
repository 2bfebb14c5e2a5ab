// The sites' icons as a user meets them: a page's icon in its tab and in the address bar, the
// globe for a page without one, and the favorites' icons, which the profile keeps for the next
// chrome.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/gtk/page_icon_watch.h"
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

std::string png_address(const std::string& png) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
    std::string address = "data:image/png;base64," + std::string(text);
    g_free(text);
    return address;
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
        // An earlier test's favorite would already stand in the strip, with the icon it had then.
        forget_shell_storage();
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

    // How many icons the chrome has heard of since the first question.
    int icons_heard() {
        Json count = run("shell", R"js(
            if (window.__icons === undefined) {
              window.__icons = 0;
              await tavrolinHost.listen("browser:icon", () => ++window.__icons);
            }
            return window.__icons;)js");
        return count.is_number() ? count.get<int>() : -1;
    }

    // The globe, as the caption always shows it.
    std::string globe() { return source("#caption-icon img"); }

    bool shows(const std::string& selector, const Json& expected) {
        return wait_until([&] { return picture(selector) == expected; });
    }
};

const char* const kTabIcon = "#tabs .tab.active .tab-select img";
const char* const kAddressIcon = "#address-icon img";

// A square of one colour drawn by the page, as a data address: how a mail or chat site makes its
// icon with a count of unread messages.
std::string canvas_icon(const std::string& colour) {
    return "(() => { const canvas = document.createElement('canvas'); canvas.width = 64; "
           "canvas.height = 64; const context = canvas.getContext('2d'); context.fillStyle = " +
           Json(colour).dump() +
           "; context.fillRect(0, 0, 64, 64); return canvas.toDataURL(); })()";
}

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

    // The page changing its own icon.
    Json blue = Json::array({true, 16, 16, 0, 0, 255, 255});
    run(label, "document.querySelector('link[rel=icon]').href = '/blue.png'; return null;");
    EXPECT_TRUE(shows(kTabIcon, blue)) << picture(kTabIcon).dump();
    EXPECT_TRUE(shows(kAddressIcon, blue)) << picture(kAddressIcon).dump();

    // The next page's icon, small enough to stay as it is.
    run(label, "location.href = '/red'; return null;");
    EXPECT_TRUE(shows(kTabIcon, red)) << picture(kTabIcon).dump();
    run(label, "location.href = '/blue'; return null;");
    EXPECT_TRUE(shows(kTabIcon, blue)) << picture(kTabIcon).dump();

    // A page without one has the globe again.
    run(label, "location.href = '/plain'; return null;");
    EXPECT_TRUE(wait_until([&] { return source(kTabIcon) == globe(); })) << source(kTabIcon);
    EXPECT_EQ(source(kAddressIcon), globe());
}

TEST_F(Icons, APageThatMakesItsIconFollowsItsChangesInItsTab) {
    std::string label = load_in_tab("/red");
    ASSERT_FALSE(label.empty());
    Json red = Json::array({true, 32, 32, 255, 0, 0, 255});
    ASSERT_TRUE(shows(kTabIcon, red)) << picture(kTabIcon).dump();

    // The page's own scripts cannot send a picture in its name.
    EXPECT_EQ(run(label, "return typeof window.webkit?.messageHandlers?.icon;"), "undefined");

    // A new link in place of the old one, to a picture the page drew.
    run(label, "const link = document.createElement('link'); link.rel = 'icon'; link.href = " +
                   canvas_icon("#00ff00") +
                   "; document.querySelector('link[rel=icon]').remove(); "
                   "document.head.append(link); return null;");
    Json green = Json::array({true, 32, 32, 0, 255, 0, 255});
    EXPECT_TRUE(shows(kTabIcon, green)) << picture(kTabIcon).dump();
    EXPECT_TRUE(shows(kAddressIcon, green)) << picture(kAddressIcon).dump();

    // An icon of another site would taint the page's canvas: the one shown stays.
    server().page("/yellow.png", solid_png(0xffff00ff, 16), "image/png");
    std::string elsewhere = server().url("/yellow.png", "localhost");
    int before = icons_heard();
    run(label, "document.querySelector('link[rel=icon]').href = " + Json(elsewhere).dump() +
                   "; const image = new Image(); image.src = " + Json(elsewhere).dump() +
                   "; await image.decode(); return null;");
    deliver_events();
    EXPECT_FALSE(wait_until([&] { return picture(kTabIcon) != green; }, 1s))
        << picture(kTabIcon).dump();
    EXPECT_EQ(icons_heard(), before);

    // A hundred changes a second end on the last, and reach the chrome only a few times a
    // second meanwhile.
    before = icons_heard();
    auto start = std::chrono::steady_clock::now();
    run(label, R"js(
        const link = document.querySelector('link[rel=icon]');
        const canvas = document.createElement('canvas');
        canvas.width = 16;
        canvas.height = 16;
        const context = canvas.getContext('2d');
        let step = 0;
        const timer = setInterval(() => {
          step += 1;
          context.fillStyle = step === 100 ? '#ffffff' : `rgb(0, ${step}, 255)`;
          context.fillRect(0, 0, 16, 16);
          link.href = canvas.toDataURL();
          if (step === 100) clearInterval(timer);
        }, 10);
        return null;)js");
    EXPECT_EQ(run("shell", "return 1;"), 1);
    Json white = Json::array({true, 16, 16, 255, 255, 255, 255});
    EXPECT_TRUE(shows(kTabIcon, white)) << picture(kTabIcon).dump();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    int handed = icons_heard() - before;
    EXPECT_GT(handed, 0);
    EXPECT_LE(handed, took / framework::gtk::kPageIconGap + 2)
        << handed << " icons in " << took.count() << " ms";
    keys("ctrl+t");
    EXPECT_TRUE(wait_until([&] { return tab_count() == 2; }));
}

TEST_F(Icons, APictureThePageSendsIsTakenOnlyAsASmallPng) {
    std::string small = solid_png(0x00ff00ff, 16);
    std::string big = solid_png(0x00ff00ff, 65);
    std::string claims_huge = small;
    // The header's width and height, big-endian, after the signature and the chunk's start.
    claims_huge.replace(16, 8, std::string("\0\0\x10\0\0\0\x10\0", 8));
    std::string claims_empty = small;
    claims_empty.replace(16, 4, std::string(4, '\0'));
    gchar* jpeg_buffer = nullptr;
    gsize jpeg_length = 0;
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
    gdk_pixbuf_fill(pixels, 0x00ff00ff);
    gdk_pixbuf_save_to_buffer(pixels, &jpeg_buffer, &jpeg_length, "jpeg", nullptr, nullptr);
    std::string jpeg(jpeg_buffer, jpeg_length);
    g_free(jpeg_buffer);
    g_object_unref(pixels);

    struct Case {
        const char* what;
        std::string message;
    };
    const std::vector<Case> refused = {
        {"nothing", ""},
        {"a web address", "http://127.0.0.1/icon.png"},
        {"another kind of picture", "data:image/gif;base64,R0lGODlhAQABAAAAACw="},
        {"no base64", "data:image/png;base64,!!!!"},
        {"base64 cut short", png_address(small).substr(0, 41)},
        {"padding inside", "data:image/png;base64,AA==AAAA"},
        {"a JPEG in a PNG's name", png_address(jpeg)},
        {"too large a picture", png_address(big)},
        {"a header that claims a huge picture", png_address(claims_huge)},
        {"a header that claims no picture", png_address(claims_empty)},
        {"a cut PNG", png_address(small.substr(0, small.size() / 2))},
        {"too long a message",
         "data:image/png;base64," + std::string(framework::gtk::kPageIconMessageMax, 'A')},
    };
    for (const Case& bad : refused) {
        EXPECT_FALSE(framework::gtk::page_made_icon(bad.message)) << bad.what;
    }

    auto taken = framework::gtk::page_made_icon(png_address(small));
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(taken->mime_type, "image/png");
    EXPECT_EQ(taken->size.width, 16);
    // The largest a page may send, shrunk as the engine's icons are.
    auto largest = framework::gtk::page_made_icon(png_address(solid_png(0x00ff00ff, 64)));
    ASSERT_TRUE(largest) << largest.error();
    EXPECT_EQ(largest->size.width, 32);
    EXPECT_EQ(largest->size.height, 32);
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
