// Pictures of pages on the real engine, and Quick Tabs showing them: the colours a picture
// carries, views never shown, and cards that close their tabs.
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

struct Colour {
    const char* css;
    int red, green, blue;
};

const std::vector<Colour> kColours = {
    {"#d02030", 0xd0, 0x20, 0x30},
    {"#20a040", 0x20, 0xa0, 0x40},
    {"#2040d0", 0x20, 0x40, 0xd0},
    {"#e0c020", 0xe0, 0xc0, 0x20},
};

std::string solid_page(const Colour& colour) {
    return std::string("<!doctype html><title>") + colour.css +
           "</title><style>html,body{margin:0;height:100%;background:" + colour.css + "}</style>";
}

std::string colour_path(const Colour& colour) {
    return std::string("/solid-") + (colour.css + 1);
}

class QuickTabs : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        for (const auto& colour : kColours) {
            server().page(colour_path(colour), solid_page(colour));
        }
    }
    // The colour at the middle of a picture given as a data address, read by the chrome's own
    // engine: [r, g, b], or null when it does not decode.
    Json middle_colour(const std::string& image) {
        return run("shell", "const image = new Image(); image.src = " + Json(image).dump() + R"js(;
            try { await image.decode(); } catch { return null; }
            const canvas = document.createElement("canvas");
            canvas.width = image.naturalWidth;
            canvas.height = image.naturalHeight;
            const context = canvas.getContext("2d");
            context.drawImage(image, 0, 0);
            const [r, g, b] = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
            return [r, g, b];)js");
    }
    static ::testing::AssertionResult near(const Json& seen, const Colour& want) {
        // JPEG moves a flat colour by a few steps at most.
        constexpr int kSlack = 12;
        if (seen.is_array() && seen.size() == 3 &&
            std::abs(seen[0].get<int>() - want.red) <= kSlack &&
            std::abs(seen[1].get<int>() - want.green) <= kSlack &&
            std::abs(seen[2].get<int>() - want.blue) <= kSlack) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << seen.dump() << " is not " << want.css;
    }
};

const Json kArea = {{"x", 0}, {"y", 100}, {"width", 640}, {"height", 400}};

TEST_F(QuickTabs, APictureShowsThePageScaledDownEvenOnceHidden) {
    open(100, colour_path(kColours[0]));
    open(101, colour_path(kColours[1]));
    Json cap = {{"id", 100}, {"width", 320}, {"height", 320}};
    // Never shown: nothing was drawn, so there is no picture.
    auto none = invoke("snapshot_page", cap);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, Json(nullptr));

    ASSERT_TRUE(invoke("present_page", {{"id", 100}, {"viewport", kArea}}));
    ASSERT_TRUE(wait_until([&] { return probe().visible("page-100"); }));
    // Shown, then hidden behind the next page: the picture is still of its own page.
    ASSERT_TRUE(invoke("present_page", {{"id", 101}, {"viewport", kArea}}));
    ASSERT_TRUE(wait_until([&] { return !probe().visible("page-100"); }));
    auto picture = invoke("snapshot_page", cap);
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_TRUE(picture->is_object()) << picture->dump();
    EXPECT_EQ((*picture)["width"], 320);
    EXPECT_EQ((*picture)["height"], 200);
    std::string image = (*picture)["image"];
    EXPECT_TRUE(image.starts_with("data:image/jpeg;base64,")) << image.substr(0, 40);
    EXPECT_TRUE(near(middle_colour(image), kColours[0]));

    auto closed = invoke("snapshot_page", {{"id", 999}, {"width", 320}, {"height", 200}});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "That tab is closed.");
}

}  // namespace
}  // namespace e2e
