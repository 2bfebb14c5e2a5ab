// snapshot_page on the in-memory back end: the checks it shares with the page view commands, the
// picture it answers, and page views that go while their picture is drawn.

#include <optional>
#include <string>

#include "browser_fixture.h"

namespace host_test {
namespace {

constexpr const char* kNotShell = "This command is available to browser controls only.";
constexpr const char* kTabClosed = "That tab is closed.";
constexpr const char* kInvalidSize = "Invalid snapshot size.";

const Json kViewport = {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}};

Json snapshot_args(Json id, Json width = 160, Json height = 100) {
    return {{"id", std::move(id)}, {"width", std::move(width)}, {"height", std::move(height)}};
}

struct Refusal {
    const char* name;
    const char* caller;
    Json args;
    std::string expected;
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class SnapshotRefusals : public BrowserTest, public ::testing::WithParamInterface<Refusal> {
protected:
    void SetUp() override { start(wide_grant_config()); }
};

TEST_P(SnapshotRefusals, AnswerTheirTextInTheOrderOfTheChecks) {
    open(1);
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}).ok());
    const Refusal& c = GetParam();
    EXPECT_EQ(refusal("snapshot_page", c.args, c.caller), c.expected);
    EXPECT_TRUE(page(1)->visible());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotRefusals,
    ::testing::Values(
        Refusal{"other_caller", "page-1", snapshot_args(1), kNotShell},
        Refusal{"other_caller_closed_tab", "other", snapshot_args(9), kNotShell},
        Refusal{"closed_tab", "shell", snapshot_args(9), kTabClosed},
        // The tab is looked up before the size is judged, as the page view commands do.
        Refusal{"closed_tab_bad_size", "shell", snapshot_args(9, 0, 0), kTabClosed},
        Refusal{"no_width", "shell", snapshot_args(1, 0), kInvalidSize},
        Refusal{"no_height", "shell", snapshot_args(1, 160, 0), kInvalidSize},
        Refusal{"too_wide", "shell", snapshot_args(1, 2049), kInvalidSize},
        Refusal{"too_high", "shell", snapshot_args(1, 160, 2049), kInvalidSize},
        // The arguments are read before the caller is looked at.
        Refusal{"fractional_width", "page-1", snapshot_args(1, 1.5),
                "Invalid argument \"width\": expected an unsigned 32-bit integer."},
        Refusal{
            "missing_height", "shell", {{"id", 1}, {"width", 10}}, "Missing argument \"height\"."},
        Refusal{"negative_id", "page-1", snapshot_args(-1),
                "Invalid argument \"id\": expected an unsigned 32-bit integer."}),
    [](const auto& info) { return std::string(info.param.name); });

using SnapshotPage = BrowserTest;

TEST_F(SnapshotPage, APageViewNeverShownHasNoPicture) {
    open(1);
    auto answer = call("snapshot_page", snapshot_args(1));
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, Json(nullptr));
}

TEST_F(SnapshotPage, AnswersThePictureScaledDownToFitTheCapAndNeverUp) {
    open(1, "https://example.com/one");
    open(2);
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}).ok());
    // Hidden again: what was drawn once can still be pictured.
    ASSERT_TRUE(call("present_page", {{"id", 2}, {"viewport", kViewport}}).ok());
    struct Size {
        int cap_width, cap_height, width, height;
    };
    for (Size size : {Size{160, 100, 150, 100}, Size{100, 100, 100, 67}, Size{600, 600, 300, 200},
                      Size{1, 1, 1, 1}}) {
        auto answer = call("snapshot_page", snapshot_args(1, size.cap_width, size.cap_height));
        ASSERT_TRUE(answer.ok()) << answer.error();
        // The fake's picture is the page's address: "https://example.com/one" in base64.
        EXPECT_EQ(*answer,
                  Json({{"image", "data:image/png;base64,aHR0cHM6Ly9leGFtcGxlLmNvbS9vbmU="},
                        {"width", size.width},
                        {"height", size.height}}))
            << size.cap_width << " x " << size.cap_height;
    }
}

TEST_F(SnapshotPage, EncodesEveryLengthOfPicture) {
    // Base64's three endings: no padding, one and two padding characters.
    for (auto [url, encoded] : {std::pair{"https://a.b/", "aHR0cHM6Ly9hLmIv"},
                                std::pair{"https://ab.c/", "aHR0cHM6Ly9hYi5jLw=="},
                                std::pair{"https://abc.d/", "aHR0cHM6Ly9hYmMuZC8="}}) {
        open(1, url);
        ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}).ok());
        auto answer = call("snapshot_page", snapshot_args(1));
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ((*answer)["image"], std::string("data:image/png;base64,") + encoded);
        ASSERT_TRUE(call("close_page", {{"id", 1}}).ok());
    }
}

TEST_F(SnapshotPage, AFailingEngineGivesItsOwnText) {
    open(1)->fail_with("snapshot", "The engine could not draw.");
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}).ok());
    EXPECT_EQ(refusal("snapshot_page", snapshot_args(1)), "The engine could not draw.");
}

TEST_F(SnapshotPage, AViewClosedWhileItsPictureIsDrawnIsAClosedTab) {
    open(1)->hold_snapshots();
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}).ok());
    std::optional<framework::Result<Json>> answer;
    port().dispatch("shell", true, "snapshot_page", snapshot_args(1),
                    [&](framework::Result<Json> result) { answer.emplace(std::move(result)); });
    ASSERT_TRUE(backend().pump_until([&] { return page(1)->held_snapshots() == 1; }));
    ASSERT_TRUE(call("close_page", {{"id", 1}}).ok());
    ASSERT_TRUE(backend().pump_until([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), kTabClosed);
}

TEST_F(SnapshotPage, APictureHeldByTheEngineArrivesWhenDrawn) {
    open(1)->hold_snapshots();
    ASSERT_TRUE(call("present_page", {{"id", 1}, {"viewport", kViewport}}).ok());
    std::optional<framework::Result<Json>> answer;
    port().dispatch("shell", true, "snapshot_page", snapshot_args(1),
                    [&](framework::Result<Json> result) { answer.emplace(std::move(result)); });
    ASSERT_TRUE(backend().pump_until([&] { return page(1)->held_snapshots() == 1; }));
    EXPECT_FALSE(answer.has_value());
    page(1)->release_snapshots();
    ASSERT_TRUE(backend().pump_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ((*answer)->at("width"), 150);
}

}  // namespace
}  // namespace host_test
