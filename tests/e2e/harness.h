#pragma once

// End-to-end harness: the browser application in this process on the real GTK back end, under a
// private X server with a window manager, profile folders in a temporary directory, and pages
// from a loopback HTTP server.

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/testing/probe.h"

namespace e2e {

using framework::Json;
using framework::Result;
using framework::gtk::testing::wait_until;
using namespace std::chrono_literals;

// A private Xvfb display (with openbox on it), the process environment pointed at it and at a
// temporary home. Lives for the whole test program.
class Session {
public:
    static Session& get();
    const std::string& display() const { return m_display; }
    const std::string& home() const { return m_home; }
    // Runs a program to its end with this display and home; answers its exit status.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr) const;
    // Sends input through the X server, as a user would (xdotool's arguments).
    void xdotool(const std::vector<std::string>& args) const;

    ~Session();

private:
    Session();
    std::string m_display;
    std::string m_home;
    GPid m_xvfb = 0;
    GPid m_openbox = 0;
};

// Serves fixed pages on 127.0.0.1 and counts what is asked of it: over HTTPS with a
// certificate, on a given port where a test needs the same site again (0: any free one).
class PageServer {
public:
    explicit PageServer(GTlsCertificate* certificate = nullptr, int port = 0);
    ~PageServer();
    void page(const std::string& path, const std::string& html,
              const std::string& type = "text/html");
    // Sent with the page's every answer; a name given again adds another header of that name.
    void header(const std::string& path, const std::string& name, const std::string& value);
    // On another host name for the same server: a site of its own to the browser.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    int port() const { return m_port; }
    int requests(const std::string& path) const;
    // The requests for the path that sent a form's data.
    int posts(const std::string& path) const;
    // The Cookie header of the last request for a path ("" without one).
    std::string cookies(const std::string& path) const;
    // Requests for the path get no answer at all while the server lives: a load that never ends.
    void hold(const std::string& path) { m_held.insert(path); }
    // Answers the requests held for the path so far, and the ones after it.
    void release(const std::string& path);

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                       gpointer self);
    SoupServer* m_server = nullptr;
    int m_port = 0;
    bool m_https = false;
    std::map<std::string, std::pair<std::string, std::string>> m_pages;
    std::map<std::string, int> m_requests;
    std::multimap<std::string, std::pair<std::string, std::string>> m_headers;
    std::map<std::string, std::string> m_cookies;
    std::set<std::string> m_held;
    std::map<std::string, int> m_posts;
    std::multimap<std::string, SoupServerMessage*> m_paused;

    void answer(SoupServerMessage* message, const std::string& path);
};

// Takes requests and never answers them, for a load that is still under way.
class StalledServer {
public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;
    std::string url(const std::string& path) const;

private:
    SoupServer* m_server = nullptr;
    int m_port = 0;
};

// The browser as the shipped program builds it, started once per test program. Each test starts
// from a freshly loaded shell document with no page views and the window restored.
class Browser : public ::testing::Test {
public:
    static void SetUpTestSuite();
    // Changes the browser's configuration before it starts; false when it runs already (another
    // suite of the same test program started it first).
    static bool configure(std::function<void(framework::AppConfig&)> change);
    static void TearDownTestSuite();
    // Whether an earlier suite of this program has started the browser already.
    static bool started();
    void SetUp() override;
    void TearDown() override;

protected:
    static framework::App& app();
    static framework::gtk::testing::Probe& probe();
    static PageServer& server();

    // A host command called by the shell document: its result, or the refusal text.
    Result<Json> invoke(const std::string& command, const Json& args);
    // Runs a function body in a web view's document.
    Json run(const std::string& label, const std::string& body);
    // Waits until the shell document has started (its script runs after its load finished) and
    // records every host event it receives into window.__events.
    void await_shell();
    // The events the shell received so far, as [name, payload, documentHasFocus].
    Json events();
    Json events(const std::string& name);
    bool wait_event(const std::string& name, std::chrono::milliseconds timeout = 10s);
    // Every event sent to the shell so far has reached it: the host delivers events in order,
    // so once one sent now has arrived, so has every one before it.
    void deliver_events();
    // The work a page's scripts queued so far has run: a navigation a click or a script asked
    // for has been put to the browser, and the browser's answer has reached the page.
    void settle_page(const std::string& label);
    // Every key pressed so far has reached the shell document, and every event the browser sent
    // while it handled them: a key pressed now arrives after them all.
    void deliver_keys_to_shell();
    // Opens page-<id> directly through the command, loaded with the path, and waits for the load.
    void open(unsigned id, const std::string& path);
    bool page_loaded(unsigned id, const std::string& path);
    std::vector<std::string> page_labels();
    // Centre of an element of a web view's document, in screen pixels.
    std::pair<int, int> screen_point(const std::string& label, const std::string& selector);
    void click(int x, int y, int button = 1, int repeat = 1);
    void keys(const std::string& combo);
    // Types an address over the chrome's address field and presses Enter, as a user does; answers
    // the label of the current tab's page view once it has loaded there.
    std::string load_in_tab(const std::string& path);
    int tab_count();
    void reload_shell();
    // Forgets all the shell document keeps, its local storage and its databases (where the
    // favorites have a copy that outlives the storage), and starts a fresh document when there
    // was anything to forget.
    void forget_shell_storage();
    bool maximized();
};

// The web processes that this process started, directly or through a helper.
std::set<pid_t> web_processes();

// Points the profile folders at the home the variable names, for runs of the browser that share
// one profile: after the session has pointed them at a home of its own, before the suite's
// browser starts. Without the variable it changes nothing and answers false.
bool use_profile(const char* variable);

// Runs one test of this program (a name Suite.Test) in a process of its own, with the variables
// added to its environment; fails with its output unless it ran and passed (a skip proves
// nothing).
::testing::AssertionResult run_test_process(
    const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables);

// A page whose text a test can click, with a title.
std::string text_page(const std::string& title, const std::string& body = "");

}  // namespace e2e
