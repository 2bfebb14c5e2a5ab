// A web process that ends takes nothing else with it: a page's leaves a stand-in in its tab that a
// reload replaces with the page, and the chrome's own loads the chrome again.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

constexpr const char* kGoneTitle = "Page unavailable";

class Crash : public Browser {
public:
    static void SetUpTestSuite() {
        // The processes a page starts are told apart from the ones before it by their ids; a
        // view kept ready for the next tab would start one of its own meanwhile.
        s_no_spare =
            configure([](framework::AppConfig& config) { config.spare_child.keep = false; });
        Browser::SetUpTestSuite();
    }

protected:
    static bool s_no_spare;

    void SetUp() override {
        Browser::SetUp();
        server().page("/one", text_page("One"));
        server().page("/two", text_page("Two"));
        server().page("/three", text_page("Three"));
    }
    void end_process(const std::string& label) {
        WebKitWebView* view = probe().view(label);
        ASSERT_NE(view, nullptr) << "no " << label;
        webkit_web_view_terminate_web_process(view);
    }
    // The text of a page view's document, once it is there.
    std::string text(const std::string& label) {
        Json body;
        wait_until([&] {
            auto answer = probe().run(label, "return document.body?.innerText ?? null;", 2s);
            body = answer ? *answer : Json();
            return body.is_string();
        });
        return body.is_string() ? body.get<std::string>() : std::string();
    }
    std::string title(const std::string& label) {
        auto answer = probe().run(label, "return document.title;", 2s);
        return answer && answer->is_string() ? answer->get<std::string>() : std::string();
    }
    // Whether the shell has heard, after the events already seen, that the tab finished a load at
    // the address and took the title.
    bool reported(unsigned id, size_t after, const std::string& url, const std::string& name) {
        bool finished = false;
        bool titled = false;
        Json all = events("browser:page");
        for (size_t i = after; i < all.size(); ++i) {
            const Json& payload = all[i][1];
            if (payload["id"] != id) {
                continue;
            }
            finished = finished || (payload["url"] == url && payload["loading"] == false);
            titled = titled || payload["title"] == name;
        }
        return finished && titled;
    }
    Result<Json> navigate(unsigned id, const std::string& action, const std::string& path = "") {
        Json args = {{"id", id}, {"action", action}};
        if (!path.empty()) {
            args["url"] = server().url(path);
        }
        return invoke("navigate_page", args);
    }
};
bool Crash::s_no_spare = false;

TEST_F(Crash, PageProcessEndingLeavesTheTabAStandInThatReloadReplaces) {
    open(100, "/one");
    ASSERT_TRUE(navigate(100, "load", "/two"));
    ASSERT_TRUE(wait_until([&] { return page_loaded(100, "/two"); }));
    open(101, "/three");
    Json area = {{"x", 0}, {"y", 120}, {"width", 500}, {"height", 300}};
    ASSERT_TRUE(invoke("present_page", {{"id", 100}, {"viewport", area}}));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("process ended " + std::to_string(round + 1) + " times");
        size_t seen = events("browser:page").size();
        int asked = server().requests("/two");
        end_process("page-100");
        // The tab says what happened, under the page's own address, and is no longer loading.
        EXPECT_TRUE(wait_until([&] {
            return reported(100, seen, server().url("/two"), kGoneTitle);
        })) << events("browser:page").dump();
        // Ended through the engine's own call: the stand-in says it was ended, not that it broke.
        EXPECT_NE(text("page-100").find("This page was ended"), std::string::npos);
        EXPECT_TRUE(probe().visible("page-100"));
        auto state = invoke("page_state", {{"id", 100}});
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ((*state)["url"], server().url("/two"));
        EXPECT_EQ((*state)["canGoBack"], true);

        // The other tab never noticed.
        EXPECT_EQ(title("page-101"), "Three");

        seen = events("browser:page").size();
        ASSERT_TRUE(navigate(100, "reload"));
        EXPECT_TRUE(wait_until([&] { return reported(100, seen, server().url("/two"), "Two"); }));
        EXPECT_EQ(server().requests("/two"), asked + 1);
        EXPECT_EQ(title("page-100"), "Two");
    }

    // History survived the ends, and the tab navigates and closes as any other.
    size_t seen = events("browser:page").size();
    ASSERT_TRUE(navigate(100, "back"));
    EXPECT_TRUE(wait_until([&] { return reported(100, seen, server().url("/one"), "One"); }));
    // The stand-ins left no entries of their own.
    auto state = invoke("page_state", {{"id", 100}});
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ((*state)["canGoBack"], false);
    EXPECT_EQ((*state)["canGoForward"], true);
    end_process("page-100");
    EXPECT_TRUE(wait_until([&] { return title("page-100") == kGoneTitle; }));
    auto after = invoke("page_state", {{"id", 100}});
    EXPECT_TRUE(after && *after == *state) << (after ? after->dump() : after.error());
    seen = events("browser:page").size();
    ASSERT_TRUE(navigate(100, "load", "/three"));
    EXPECT_TRUE(wait_until([&] { return reported(100, seen, server().url("/three"), "Three"); }));
    end_process("page-100");
    auto closed = invoke("close_page", {{"id", 100}});
    EXPECT_TRUE(closed) << closed.error();
    EXPECT_EQ(page_labels(), std::vector<std::string>{"page-101"});
    ASSERT_TRUE(navigate(101, "load", "/one"));
    EXPECT_TRUE(wait_until([&] { return page_loaded(101, "/one"); }));
}

// A page whose process dies of a fault shows the stand-in for a crash, which a reload replaces.
TEST_F(Crash, PageProcessCrashingSaysThePageStoppedWorking) {
    if (!s_no_spare) {
        GTEST_SKIP() << "the browser keeps a view ready; run this suite on its own";
    }
    std::set<pid_t> before = web_processes();
    open(100, "/one");
    std::set<pid_t> after;
    ASSERT_TRUE(wait_until([&] {
        after = web_processes();
        for (pid_t pid : before) {
            after.erase(pid);
        }
        return after.size() == 1;
    })) << after.size()
        << " new web processes";
    size_t seen = events("browser:page").size();
    ASSERT_EQ(kill(*after.begin(), SIGKILL), 0);
    EXPECT_TRUE(wait_until([&] { return reported(100, seen, server().url("/one"), kGoneTitle); }))
        << events("browser:page").dump();
    EXPECT_NE(text("page-100").find("This page stopped working"), std::string::npos);
    seen = events("browser:page").size();
    ASSERT_TRUE(navigate(100, "reload"));
    EXPECT_TRUE(wait_until([&] { return reported(100, seen, server().url("/one"), "One"); }));
}

TEST_F(Crash, PageProcessEndingMidLoadEndsTheLoad) {
    StalledServer stalled;
    std::string url = stalled.url("/never");
    ASSERT_TRUE(invoke("open_page", {{"id", 100}, {"url", url}}));
    auto started = [&] {
        for (const Json& event : events("browser:page")) {
            if (event[1]["id"] == 100 && event[1]["loading"] == true) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(wait_until(started));
    end_process("page-100");
    EXPECT_TRUE(wait_until([&] { return reported(100, 0, url, kGoneTitle); }))
        << events("browser:page").dump();
}

TEST_F(Crash, PageProcessEndingInAShellTabKeepsTheChromeAndItsTab) {
    std::string first = load_in_tab("/one");
    keys("ctrl+t");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    std::string second = load_in_tab("/two");
    ASSERT_NE(first, second);
    end_process(second);
    EXPECT_TRUE(wait_until([&] {
        return run("shell",
                   "return document.querySelector('#tabs [aria-selected=true]')"
                   "?.textContent ?? null;") == kGoneTitle;
    }));
    EXPECT_EQ(tab_count(), 2);
    EXPECT_EQ(run("shell", "return document.getElementById('status').textContent;"), "Done");
    // The chrome's own reload button brings the page back.
    auto [x, y] = screen_point("shell", "#reload");
    click(x, y);
    EXPECT_TRUE(wait_until([&] { return title(second) == "Two"; }));
    EXPECT_EQ(title(first), "One");
}

TEST_F(Crash, ShellProcessEndingLoadsTheChromeAgainWithoutItsPages) {
    open(100, "/one");
    open(101, "/two");
    end_process("shell");
    EXPECT_TRUE(wait_until([&] { return page_labels().empty(); }))
        << page_labels().size() << " page views left";
    await_shell();
    EXPECT_EQ(tab_count(), 1);
    EXPECT_FALSE(invoke("page_state", {{"id", 100}}));
    // The new chrome browses as before.
    std::string label = load_in_tab("/three");
    EXPECT_EQ(title(label), "Three");
}

}  // namespace
}  // namespace e2e
