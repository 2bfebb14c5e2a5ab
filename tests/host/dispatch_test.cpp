// Command dispatch: the grant, unknown and malformed calls, and how commands run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "browser_fixture.h"
#include "framework_fixture.h"

namespace host_test {
namespace {

using framework::CommandResult;
using framework::Execution;
using framework::Invocation;

framework::CommandHandler test_commands() {
    framework::CommandHandler handler;
    handler
        .add("echo", Execution::Immediate,
             [](const Invocation& call) -> CommandResult {
                 return Json{{"caller", call.caller}, {"args", call.args}};
             })
        .add("pooled_echo", Execution::Pooled,
             [](const Invocation& call) -> CommandResult {
                 return Json{{"caller", call.caller}, {"args", call.args}};
             })
        .add("throws", Execution::Immediate,
             [](const Invocation&) -> CommandResult { throw std::runtime_error("it broke"); })
        .add("pooled_throws", Execution::Pooled,
             [](const Invocation&) -> CommandResult { throw 42; })
        .add("ungranted", Execution::Immediate,
             [](const Invocation&) -> CommandResult { return Json("ran"); });
    return handler;
}

class Dispatch : public FrameworkTest {
protected:
    void SetUp() override {
        start(test_commands(),
              {"echo", "pooled_echo", "throws", "pooled_throws", "registered_nowhere"});
    }
};

TEST_F(Dispatch, RunsGrantedCommandsWithTheCallerAndArguments) {
    const Json args = {{"a", {1, 2}}, {"b", nullptr}};
    for (const char* command : {"echo", "pooled_echo"}) {
        auto result = call(command, args);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(*result, (Json{{"caller", "main"}, {"args", args}})) << command;
    }
}

TEST_F(Dispatch, RefusesWhatTheGrantDoesNotCover) {
    struct Case {
        const char* command;
        const char* caller;
        bool from_app_origin;
        std::string expected;
    };
    const Case cases[] = {
        {"ungranted", "main", true,
         "The command \"ungranted\" is not allowed for the web view \"main\"."},
        {"echo", "page-1", true,
         "The command \"echo\" is not allowed for the web view \"page-1\"."},
        {"echo", "", true, "The command \"echo\" is not allowed for the web view \"\"."},
        {"event.listen", "page-1", true,
         "The command \"event.listen\" is not allowed for the web view \"page-1\"."},
        {"echo", "main", false,
         "The command \"echo\" is allowed only for documents of the application."},
        {"window.close", "main", false,
         "The command \"window.close\" is allowed only for documents of the application."},
        {"", "main", true, "The command \"\" is not allowed for the web view \"main\"."},
        {"ECHO", "main", true, "The command \"ECHO\" is not allowed for the web view \"main\"."},
        {"registered_nowhere", "main", true, "Unknown command \"registered_nowhere\"."},
    };
    for (const Case& c : cases) {
        auto result = call(c.command, {{"event", "x"}}, c.caller, c.from_app_origin);
        ASSERT_FALSE(result.ok()) << c.command;
        EXPECT_EQ(result.error(), c.expected);
    }
    EXPECT_TRUE(backend().window_operations.empty());
    EXPECT_FALSE(app().listens("page-1", "x"));
}

TEST_F(Dispatch, AThrowingCommandFailsItsCallOnly) {
    EXPECT_EQ(refusal("throws", {}), "it broke");
    EXPECT_EQ(refusal("pooled_throws", {}), "The command failed.");
    EXPECT_TRUE(call("pooled_echo", {}).ok());
}

TEST_F(Dispatch, PooledCommandsRunOffTheUiThreadAndAnswerOnIt) {
    framework::CommandHandler handler;
    std::thread::id ran_on;
    handler.add("where", Execution::Pooled, [&ran_on](const Invocation&) -> CommandResult {
        ran_on = std::this_thread::get_id();
        return Json(nullptr);
    });
    start(std::move(handler), {"where"});
    std::thread::id answered_on;
    bool answered = false;
    port().dispatch("main", true, "where", {}, [&](framework::Result<Json>) {
        answered_on = std::this_thread::get_id();
        answered = true;
    });
    ASSERT_TRUE(backend().pump_until([&] { return answered; }));
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_EQ(answered_on, std::this_thread::get_id());
}

// Malformed arguments of the built-in commands are refused with a text, never thrown.
TEST_F(Dispatch, BuiltinsRefuseMalformedArguments) {
    struct Case {
        const char* command;
        Json args;
        const char* expected;
    };
    const Case cases[] = {
        {"event.listen", nullptr, "Missing argument \"event\"."},
        {"event.listen", Json::array({"browser:page"}), "Missing argument \"event\"."},
        {"event.listen", {{"event", 5}}, "Invalid argument \"event\": expected a string."},
        {"event.unlisten", "browser:page", "Missing argument \"event\"."},
        {"menu.create", nullptr,
         "Invalid argument \"entries\": expected an array of menu entries."},
        {"menu.popup",
         {{"menu", -1}},
         "Invalid argument \"menu\": expected an unsigned 32-bit integer."},
        {"menu.popup", Json::object(), "Missing argument \"menu\"."},
        {"resource.close",
         {{"resource", "1"}},
         "Invalid argument \"resource\": expected an unsigned 32-bit integer."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.command, c.args), c.expected) << c.command << " " << c.args.dump();
    }
}

TEST_F(Dispatch, TasksForTheUiThreadRunThereInTheOrderPosted) {
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::thread poster([this, &order, &threads] {
        for (int i = 0; i < 100; ++i) {
            app().post_to_ui([i, &order, &threads] {
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
        }
    });
    poster.join();
    ASSERT_TRUE(backend().pump_until([&] { return order.size() == 100; }));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// later_on_ui runs its tasks from the event loop, never inside the call that posts them, in
// the order posted; what still waits when the application ends never runs.
TEST_F(Dispatch, LaterTasksRunFromTheEventLoopInTheOrderPosted) {
    framework::CommandHandler handler;
    std::vector<std::string> ran;
    bool dispatching = false;
    handler.add_deferred("later", [&](const Invocation& call, framework::Reply reply) {
        int n = call.args.value("n", 0);
        call.app.later_on_ui([&, n, reply] {
            ran.push_back(std::to_string(n) + (dispatching ? " inside" : " outside"));
            reply(Json(n));
        });
    });
    start(std::move(handler), {"later"});
    auto ui_thread = std::this_thread::get_id();
    std::vector<std::string> answers;
    auto record = [&](framework::Result<Json> result) {
        EXPECT_EQ(std::this_thread::get_id(), ui_thread);
        answers.push_back(result ? result->dump() : result.error());
    };
    for (int n : {1, 2, 3}) {
        dispatching = true;
        port().dispatch("main", true, "later", {{"n", n}}, record);
        dispatching = false;
    }
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(backend().pump_until([&] { return answers.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"1 outside", "2 outside", "3 outside"}));
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "2", "3"}));

    port().dispatch("main", true, "later", {{"n", 4}}, record);
    release();
    EXPECT_EQ(answers.back(), "The application is closing.");
    EXPECT_EQ(ran.size(), 3u);
}

// Records the threads on which a reply's closure was copied, moved and let go.
class ThreadWitness {
public:
    struct Seen {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    };
    explicit ThreadWitness(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}
    ThreadWitness(const ThreadWitness& other) : m_seen(other.m_seen) { note(); }
    ThreadWitness(ThreadWitness&& other) noexcept : m_seen(other.m_seen) { note(); }
    ThreadWitness& operator=(const ThreadWitness&) = delete;
    ~ThreadWitness() { note(); }

private:
    void note() {
        std::lock_guard lock(m_seen->mutex);
        m_seen->threads.push_back(std::this_thread::get_id());
    }
    std::shared_ptr<Seen> m_seen;
};

// A reply stands for a native object of the engine: it is copied, answered and let go on the
// UI thread only, also when the application ends with the command still running.
TEST_F(Dispatch, RepliesOfPooledCommandsNeverLeaveTheUiThread) {
    framework::CommandHandler handler;
    handler.add("quick", Execution::Pooled,
                [](const Invocation&) -> CommandResult { return Json(1); });
    handler.add("waits", Execution::Pooled, [](const Invocation& call) -> CommandResult {
        try {
            return Json(call.app.on_ui([] { return 1; }).get());
        } catch (const std::future_error&) {
            return framework::fail("dropped");
        }
    });
    start(std::move(handler), {"quick", "waits"});
    auto seen = std::make_shared<ThreadWitness::Seen>();
    std::vector<std::string> answers;
    for (const char* command : {"quick", "quick", "waits"}) {
        ThreadWitness witness(seen);
        port().dispatch("main", true, command, {},
                        [witness, &answers](framework::Result<Json> result) {
                            answers.push_back(result ? result->dump() : result.error());
                        });
    }
    ASSERT_TRUE(backend().pump_until([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "1"}));
    // "waits" now waits for a UI task that will never run.
    ASSERT_TRUE(backend().wait_for_pending(1));

    // Ends the application here, on the UI thread, as the program does; a hang fails the run
    // rather than stalling it.
    auto ended = std::make_shared<std::promise<void>>();
    std::thread watchdog([finished = ended->get_future()]() mutable {
        if (finished.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            std::fprintf(stderr, "Ending the application waited for a pooled command.\n");
            std::_Exit(1);
        }
    });
    release();
    ended->set_value();
    watchdog.join();

    EXPECT_EQ(answers, (std::vector<std::string>{"1", "1", "The application is closing."}));
    std::lock_guard lock(seen->mutex);
    EXPECT_FALSE(seen->threads.empty());
    for (std::thread::id thread : seen->threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

// The browser's own grant: the page view commands, the launch address, the page picture, the
// download commands, the answers to what pages ask and the framework's built-ins, for "shell"
// only.
using BrowserGrant = BrowserTest;

TEST_F(BrowserGrant, AdmitsTheShellAlone) {
    const auto& capabilities = app().config().capabilities;
    ASSERT_EQ(capabilities.size(), 1u);
    EXPECT_EQ(capabilities[0].name, "shell");
    EXPECT_EQ(capabilities[0].web_views, std::set<std::string>{"shell"});
    std::set<std::string> expected = {
        "open_page",      "navigate_page",       "page_state",        "present_page",
        "close_page",     "take_launch_address", "snapshot_page",     "cancel_download",
        "allow_download", "open_download",       "show_download",     "first_window",
        "focus_page",     "find_in_page",        "allow_certificate", "answer_permission",
        "answer_dialog",  "page_icon",           "allow_popups"};
    for (const auto& command : framework::App::builtin_commands()) {
        expected.insert(command);
    }
    EXPECT_EQ(capabilities[0].commands, expected);

    for (const char* command :
         {"open_page", "navigate_page", "page_state", "present_page", "close_page",
          "take_launch_address", "first_window", "focus_page", "find_in_page", "event.listen",
          "menu.create", "window.is_maximized", "window.enter_full_screen", "allow_certificate",
          "answer_permission", "answer_dialog", "page_icon", "allow_popups"}) {
        EXPECT_EQ(refusal(command, {{"id", 1}}, "page-1"),
                  std::string("The command \"") + command +
                      "\" is not allowed for the web view \"page-1\".");
    }
    for (const char* command : {"window.set_title", "app.exit", "webview.create", "eval"}) {
        EXPECT_EQ(refusal(command, {}, "shell"),
                  std::string("The command \"") + command +
                      "\" is not allowed for the web view \"shell\".");
    }
    EXPECT_TRUE(call("event.listen", {{"event", "browser:page"}}).ok());
    EXPECT_TRUE(call("window.is_maximized", {}).ok());
    EXPECT_TRUE(call("menu.create", {{"entries", Json::array()}}).ok());
}

}  // namespace
}  // namespace host_test
