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
    // Shown is not yet drawn: the page has its area's size, and a frame at that size, before it
    // goes behind the next one. The engine keeps the last picture it drew of a hidden page.
    ASSERT_TRUE(wait_until([&] {
        auto drawn = probe().run("page-100", R"js(
            await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            return [innerWidth, innerHeight];)js");
        return drawn && *drawn == Json::array({640, 400});
    })) << "page-100 never took its area's size";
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

TEST_F(QuickTabs, CardsShowTheirPagesAndCloseTheirTabs) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        if (i > 0) {
            keys("ctrl+t");
            ASSERT_TRUE(wait_until([&] { return tab_count() == static_cast<int>(i) + 1; }));
        }
        labels.push_back(load_in_tab(colour_path(kColours[i])));
    }
    // One more tab that never loads anything.
    keys("ctrl+t");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 5; }));

    auto [x, y] = screen_point("shell", "#quick-tabs");
    click(x, y);
    const std::string cards = "[...document.querySelectorAll('#overview-list .overview-item')]";
    // Per card: the colour in the middle of its picture, or "globe".
    const std::string pictures = "return " + cards + R"js(.map((item) => {
        const preview = item.querySelector(".overview-picture .overview-preview");
        if (!preview) return item.querySelector(".overview-picture img") ? "globe" : null;
        if (!preview.complete || preview.naturalWidth === 0) return null;
        const canvas = document.createElement("canvas");
        canvas.width = preview.naturalWidth;
        canvas.height = preview.naturalHeight;
        const context = canvas.getContext("2d");
        context.drawImage(preview, 0, 0);
        const [r, g, b] = context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
        return [r, g, b];
    });)js";
    Json seen;
    EXPECT_TRUE(wait_until([&] {
        seen = run("shell", pictures);
        if (!seen.is_array() || seen.size() != 5) {
            return false;
        }
        for (std::size_t i = 0; i < kColours.size(); ++i) {
            if (!near(seen[i], kColours[i])) {
                return false;
            }
        }
        return true;
    })) << seen.dump();
    EXPECT_EQ(seen[4], "globe") << seen.dump();
    // Quick Tabs shows no page view over itself.
    for (const auto& label : labels) {
        EXPECT_FALSE(probe().visible(label)) << label;
    }

    // The second card's close button closes the second tab and its page view; the overview stays.
    auto [cx, cy] = screen_point("shell", "#overview-list .overview-item:nth-child(2) .tab-close");
    click(cx, cy);
    ASSERT_TRUE(wait_until([&] { return tab_count() == 4; }));
    EXPECT_TRUE(wait_until([&] { return !app().has_web_view(labels[1]); }));
    Json after = run("shell", pictures);
    ASSERT_TRUE(after.is_array() && after.size() == 4) << after.dump();
    for (auto [card, colour] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 3}}) {
        EXPECT_TRUE(near(after[card], kColours[colour])) << card;
    }
    EXPECT_EQ(after[3], "globe");
    EXPECT_EQ(run("shell", "return document.getElementById('overview').hidden;"), false);
}

}  // namespace
}  // namespace e2e
