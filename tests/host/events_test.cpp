// Event subscriptions: a document hears only what it listens for, until it stops or goes away.

#include <string>
#include <vector>

#include "framework_fixture.h"

namespace host_test {
namespace {

using framework::Json;

// Checks that emit_to reaches a web view only while that view listens for exactly the emitted
// name. Tests subscribe with the event.listen command, emit from the app's side and compare what
// the backend recorded. For that, delivered() turns each event into one line of label, name and
// JSON payload.
class Events : public FrameworkTest {
protected:
    void SetUp() override { start(); }
    std::vector<std::string> delivered() {
        std::vector<std::string> lines;
        for (const auto& event : backend().events) {
            lines.push_back(event.label + " " + event.event + " " + event.payload.dump());
        }
        return lines;
    }
};

TEST_F(Events, ListenAndUnlistenDecideWhatIsDelivered) {
    // Sent before anyone listens, so it is dropped and not kept for the later subscription.
    app().emit_to("main", "tick", 1);
    ASSERT_TRUE(call("event.listen", {{"event", "tick"}}));
    // Listening twice is one subscription; unlistening what was never heard is harmless.
    ASSERT_TRUE(call("event.listen", {{"event", "tick"}}));
    ASSERT_TRUE(call("event.unlisten", {{"event", "tock"}}));
    app().emit_to("main", "tick", 2);
    app().emit_to("main", "tock", 3);
    app().emit_to("elsewhere", "tick", 4);
    // One unlisten is enough after two listens: subscriptions are not counted.
    ASSERT_TRUE(call("event.unlisten", {{"event", "tick"}}));
    app().emit_to("main", "tick", 5);
    EXPECT_EQ(delivered(), std::vector<std::string>{"main tick 2"});
    EXPECT_FALSE(app().listens("main", "tick"));
}

TEST_F(Events, EventNamesAreMatchedExactly) {
    ASSERT_TRUE(call("event.listen", {{"event", ""}}));
    ASSERT_TRUE(call("event.listen", {{"event", "a\nb"}}));
    app().emit_to("main", "", "empty");
    app().emit_to("main", "a\nb", "newline");
    // A prefix of the subscribed "a\nb" does not match, and the empty name is no wildcard either.
    app().emit_to("main", "a", "prefix");
    EXPECT_EQ(delivered(), (std::vector<std::string>{R"(main  "empty")", "main a\nb \"newline\""}));
}

TEST_F(Events, AWebViewThatGoesAwayForgetsItsSubscriptions) {
    ASSERT_TRUE(call("event.listen", {{"event", "tick"}}));
    port().unregister_web_view("main");
    EXPECT_FALSE(app().listens("main", "tick"));
    app().emit_to("main", "tick", 1);
    EXPECT_TRUE(delivered().empty());
}

}  // namespace
}  // namespace host_test
