// Pages that mean harm, served from loopback: the chrome, the input and the machine stay the
// user's, and what a page took comes back once it is closed.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/gtk/gobject_ptr.h"
#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

// Proportional set size of a process, in KiB; 0 once it is gone.
long process_pss_kib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
        rollup.ignore(1 << 12, '\n');
    }
    return 0;
}

// What the browser holds: its web processes and the memory of this process and of them.
struct Footprint {
    std::set<pid_t> web_processes;
    long pss_kib = 0;

    static Footprint now() {
        Footprint footprint;
        footprint.web_processes = e2e::web_processes();
        footprint.pss_kib = process_pss_kib(getpid());
        for (pid_t pid : footprint.web_processes) {
            footprint.pss_kib += process_pss_kib(pid);
        }
        return footprint;
    }
    // The processes that were not there before.
    size_t started_since(const Footprint& before) const {
        size_t count = 0;
        for (pid_t pid : web_processes) {
            count += before.web_processes.count(pid) == 0;
        }
        return count;
    }
};

// Answers every request with a redirect to the address its query names.
class RedirectServer {
public:
    RedirectServer() {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(
            m_server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable* query, gpointer) {
                const char* to =
                    query ? static_cast<const char*>(g_hash_table_lookup(query, "to")) : nullptr;
                soup_server_message_set_redirect(message, 302, to ? to : "/");
            },
            nullptr, nullptr);
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(m_server);
        if (uris) {
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        }
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~RedirectServer() {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
    RedirectServer(const RedirectServer&) = delete;
    RedirectServer& operator=(const RedirectServer&) = delete;
    std::string to(const std::string& target) const {
        framework::gtk::GPtr<char, g_free> escaped(
            g_uri_escape_string(target.c_str(), nullptr, FALSE));
        return "http://127.0.0.1:" + std::to_string(m_port) + "/go?to=" + escaped.get();
    }

private:
    SoupServer* m_server = nullptr;
    int m_port = 0;
};

class Hostile : public Browser {
public:
protected:
    void SetUp() override {
        Browser::SetUp();
        m_before = Footprint::now();
    }

    // Closes every page view and waits until the processes and memory they took are given back.
    // A page's process goes some time after its view; the engine keeps a little of what it read.
    void expect_all_given_back() {
        for (const auto& label : page_labels()) {
            (void)invoke("close_page", {{"id", std::stoul(label.substr(5))}});
        }
        // The engine keeps one spare web process ready for the next page, started at a moment
        // of its own, and the browser one view ready for the next tab; any other that a page
        // started must be gone.
        constexpr size_t kSpare = 2;
        constexpr long kKeptKib = 96 * 1024;
        Footprint after;
        bool back = wait_until(
            [&] {
                after = Footprint::now();
                return after.started_since(m_before) <= kSpare &&
                       after.web_processes.size() <= m_before.web_processes.size() + kSpare &&
                       after.pss_kib <= m_before.pss_kib + kKeptKib;
            },
            30s);
        std::string labels;
        for (const auto& label : page_labels()) {
            labels += " " + label;
        }
        EXPECT_TRUE(back) << "page views" << labels << "; web processes "
                          << m_before.web_processes.size() << " -> " << after.web_processes.size()
                          << ", PSS " << m_before.pss_kib / 1024 << " -> " << after.pss_kib / 1024
                          << " MiB";
    }

    // Nothing announces that a page's ask came to nothing: the page counts its asks in
    // window.__asks. Once it has asked `more` times again and its queued work has run, all those
    // asks have been put to the browser and answered. A page that cannot answer now (a dialog
    // up, a load under way) has not asked yet.
    ::testing::AssertionResult asked_again(const std::string& label, int more) {
        auto asks = [&] {
            auto count = probe().run(label, "return window.__asks ?? 0;", 2s);
            return count && count->is_number() ? count->get<int>() : -1;
        };
        int from = -1;
        wait_until([&] { return (from = asks()) >= 0; });
        int now = from;
        if (!wait_until([&] { return (now = asks()) >= from + more; }, 20s)) {
            return ::testing::AssertionFailure()
                   << label << " asked " << now - from << " times, not " << more;
        }
        settle_page(label);
        return ::testing::AssertionSuccess();
    }

    // The chrome is still the chrome: its document and bridge answer and a tab still loads.
    void expect_chrome_works() {
        EXPECT_EQ(run("shell", "return [location.href, typeof window.tavrolinHost];"),
                  Json({"tavrolin://app/index.html", "object"}));
        server().page("/after", text_page("After"));
        open(190, "/after");
        auto closed = invoke("close_page", {{"id", 190}});
        EXPECT_TRUE(closed) << closed.error();
    }

private:
    Footprint m_before;
};

// Calls the bridge's channel itself, as a document could, bypassing the bridge script's own
// JSON encoding; answers what came back.
constexpr const char* kPost = R"js(
    const post = (command, args) =>
      window.webkit.messageHandlers.tavrolin.postMessage({command, args})
        .then((reply) => "ran: " + reply, (failure) => String(failure?.message ?? failure));
)js";

TEST_F(Hostile, BridgeRefusesDeepArgumentsNulNamesAndHugeMenus) {
    server().page("/target", text_page("Target"));
    // Each call on its own, with time to spare on a busy machine: the texts are large.
    auto post = [&](const std::string& command, const std::string& args_expression) {
        auto answer = probe().run(
            "shell",
            std::string(kPost) + "return await post(" + command + ", " + args_expression + ");",
            60s);
        return answer ? *answer : Json("no answer: " + answer.error());
    };
    const std::string deep = "'['.repeat(100000) + ']'.repeat(100000)";
    Json answers = Json::array({
        post("'page_state'", deep),
        post("'page_state'", "'{\"id\": 1, \"x\": ' + '['.repeat(65) + ']'.repeat(65) + '}'"),
        post("'page_state'", "'{\"id\": 1, \"x\": ' + '['.repeat(63) + ']'.repeat(63) + '}'"),
        post("'open_page\\0x'",
             Json(Json({{"id", 150}, {"url", server().url("/target")}}).dump()).dump()),
        post("'menu.create'",
             "JSON.stringify({entries: Array.from({length: 100000}, (_, i) => ({text: 'Entry ' "
             "+ i}))})"),
    });
    const char* too_deep = "Malformed call: the arguments nest deeper than 64 levels.";
    EXPECT_EQ(answers, Json({too_deep, too_deep, "That tab is closed.",
                             "Malformed call: the command name holds a NUL character.",
                             "Invalid argument \"entries\": a menu holds at most 1000 entries."}));
    // The command named before the NUL never ran.
    EXPECT_EQ(page_labels(), std::vector<std::string>{});
    EXPECT_EQ(server().requests("/target"), 0);
    expect_chrome_works();
    expect_all_given_back();
}

// On its own: under Xvfb a drag the engine begins late holds the pointer after the test.
class Drop : public Hostile {};

TEST_F(Drop, ChromeTakesNoDropAndNoOtherDocument) {
    server().page("/link",
                  "<!doctype html><title>Link</title><body style=\"margin:0\">"
                  "<a id=\"link\" href=\"/landed\" style=\"display:block;font:60px "
                  "sans-serif;padding:40px\">Drag me</a></body>");
    server().page("/landed", text_page("Landed"));
    std::string page = load_in_tab("/link");
    ASSERT_FALSE(page.empty());
    // Dragged from the page and dropped on the tab row and on the favorites bar, as a user would.
    auto [from_x, from_y] = screen_point(page, "#link");
    for (const char* target : {"#tabs", "#favorites-strip"}) {
        SCOPED_TRACE(target);
        auto [to_x, to_y] = screen_point("shell", target);
        std::vector<std::string> drag = {"mousemove", std::to_string(from_x),
                                         std::to_string(from_y), "mousedown", "1"};
        for (int step = 1; step <= 10; ++step) {
            drag.insert(drag.end(), {"sleep", "0.05", "mousemove",
                                     std::to_string(from_x + (to_x - from_x) * step / 10),
                                     std::to_string(from_y + (to_y - from_y) * step / 10)});
        }
        drag.insert(drag.end(), {"sleep", "0.2", "mouseup", "1", "sleep", "0.5"});
        Session::get().xdotool(drag);
        settle_page("shell");
        EXPECT_EQ(run("shell", "return location.href;"), "tavrolin://app/index.html");
    }
    // Nor does the document itself go anywhere else, to a page or to another scheme.
    for (const std::string& target : {server().url("/landed"), std::string("about:blank"),
                                      std::string("data:text/html,<title>data</title>")}) {
        SCOPED_TRACE(target);
        run("shell", "window.__stays = true; location.href = " + Json(target).dump() + ";");
        settle_page("shell");
        deliver_events();
        EXPECT_EQ(run("shell", "return [location.href, window.__stays ?? false];"),
                  Json({"tavrolin://app/index.html", true}));
    }
    EXPECT_EQ(server().requests("/landed"), 0);
    // Its own document still reloads, and its policy lets no document frame it.
    reload_shell();
    await_shell();
    Json policy = run("shell", R"js(
        const response = await fetch("tavrolin://app/index.html");
        return response.headers.get("Content-Security-Policy");
    )js");
    EXPECT_NE(policy.get<std::string>().find("; frame-ancestors 'none'"), std::string::npos)
        << policy;
    expect_chrome_works();
    expect_all_given_back();
}

// Goes to an address at the top level of a tab's page and waits until it has either stayed on
// the page or ended in the stand-in under the page's address; never in another document, and
// never loading for good.
class TopLevel : public Hostile {
protected:
    void SetUp() override {
        Hostile::SetUp();
        server().page("/plain", text_page("Plain"));
        m_page = load_in_tab("/plain");
        ASSERT_FALSE(m_page.empty());
        m_address = run(m_page, "return location.href;").get<std::string>();
    }
    std::string text() {
        auto body = probe().run(m_page, "return document.body?.innerText ?? '';", 2s);
        return body && body->is_string() ? body->get<std::string>() : std::string();
    }
    // The loads of the page that came to an end, as the shell heard of them.
    std::size_t load_ends() {
        deliver_events();
        std::size_t count = 0;
        for (const Json& event : events("browser:page")) {
            if (event[1]["id"] == std::stoul(m_page.substr(5)) && event[1]["loading"] == false) {
                ++count;
            }
        }
        return count;
    }
    Json state_url() {
        auto state = invoke("page_state", {{"id", std::stoul(m_page.substr(5))}});
        return state ? (*state)["url"] : Json("refused: " + state.error());
    }
    // went_to: the web address the page went to, under which a stand-in may show too.
    void expect_kept_on_the_web(const std::string& target, const std::string& went_to = "") {
        SCOPED_TRACE(target);
        // The page's own process, not every one of this program's: another test's pages may
        // still be on their way out.
        int ended = 0;
        gulong watch =
            g_signal_connect(probe().view(m_page), "web-process-terminated",
                             G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                            gpointer count) { ++*static_cast<int*>(count); }),
                             &ended);
        // The page as it was passes for kept until the attempt's load has come to an end.
        std::size_t ends = load_ends();
        run(m_page, "location.href = " + target + ";");
        EXPECT_TRUE(wait_until([&] {
            if (load_ends() == ends) {
                return false;
            }
            std::string now = text();
            return run("shell", "return document.getElementById('status').textContent;") ==
                       "Done" &&
                   (now.find("Plain text to click on.") != std::string::npos ||
                    now.find("This page cannot be shown") != std::string::npos);
        })) << text();
        Json url = state_url();
        EXPECT_TRUE(url == m_address || url == went_to) << url;
        EXPECT_EQ(ended, 0) << "the page's web process ended: " << text();
        g_signal_handler_disconnect(probe().view(m_page), watch);
        // Back on the page for the next one.
        auto loaded =
            invoke("navigate_page",
                   {{"id", std::stoul(m_page.substr(5))}, {"action", "load"}, {"url", m_address}});
        ASSERT_TRUE(loaded) << loaded.error();
        ASSERT_TRUE(wait_until([&] { return text().find("Plain text") != std::string::npos; }));
    }

    std::string m_page;
    std::string m_address;
};

TEST_F(TopLevel, AboutSrcdocEndsInTheStandIn) {
    for (const char* target : {"'about:srcdoc'", "'about:srcdoc?x#y'"}) {
        expect_kept_on_the_web(target);
    }
    expect_chrome_works();
    expect_all_given_back();
}

TEST_F(TopLevel, RedirectsToOtherSchemesAreRefused) {
    RedirectServer redirects;
    for (const char* target :
         {"tavrolin://app/index.html", "data:text/html,<title>data</title>", "about:srcdoc"}) {
        std::string from = redirects.to(target);
        expect_kept_on_the_web(Json(from).dump(), from);
        EXPECT_EQ(text().find("root:"), std::string::npos);
    }
    // A redirect to another web address is followed as ever.
    server().page("/landed", text_page("Landed"));
    run(m_page, "location.href = " + Json(redirects.to(server().url("/landed"))).dump() + ";");
    EXPECT_TRUE(wait_until([&] { return state_url() == server().url("/landed"); }));
    expect_chrome_works();
    expect_all_given_back();
}

// FIXME: a server's redirect to a file: address ends the web process of the page that followed
// it, from the top level and from a frame alike. WebKitGTK 2.50 refuses the redirect in the web
// process, then sends the refused address to this process with the load's failure; this process
// takes that for a forged message and ends the web process. No hook of the engine's comes before
// the refusal (not the policy decision, not a web process module's send-request, not a content
// filter). What holds: the file never shows, the tab ends in a stand-in, the browser and its
// chrome stay.
TEST_F(TopLevel, RedirectToAFileNeverShowsTheFile) {
    RedirectServer redirects;
    const std::string to_file = redirects.to("file:///etc/passwd");
    server().page("/framer", text_page("Framer", "<iframe src=\"" + to_file + "\"></iframe>"));
    auto text_of = [&](const std::string& label) {
        auto body = probe().run(label, "return document.body?.innerText ?? '';", 2s);
        return body && body->is_string() ? body->get<std::string>() : std::string();
    };
    auto shows_a_stand_in = [&](const std::string& label) {
        std::string now = text_of(label);
        return now.find("This page stopped working") != std::string::npos ||
               now.find("This page cannot be shown") != std::string::npos;
    };
    // In a tab never shown, from the top level of the shown one, and from a frame in it.
    auto opened = invoke("open_page", {{"id", 150}, {"url", to_file}});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(wait_until([&] { return shows_a_stand_in("page-150"); })) << text_of("page-150");
    for (const std::string& target : {to_file, server().url("/framer")}) {
        SCOPED_TRACE(target);
        run(m_page, "location.href = " + Json(target).dump() + ";");
        EXPECT_TRUE(wait_until([&] { return shows_a_stand_in(m_page); })) << text();
        EXPECT_EQ(text().find("root:"), std::string::npos);
        auto loaded =
            invoke("navigate_page",
                   {{"id", std::stoul(m_page.substr(5))}, {"action", "load"}, {"url", m_address}});
        ASSERT_TRUE(loaded) << loaded.error();
        ASSERT_TRUE(wait_until([&] { return text().find("Plain text") != std::string::npos; }));
    }
    EXPECT_EQ(text_of("page-150").find("root:"), std::string::npos);
    expect_chrome_works();
    expect_all_given_back();
}

// Watches for print dialogs from inside the engine's own loop, which runs while one is up: counts
// each and cancels it, as a user pressing Escape would.
class PrintDialogs {
public:
    PrintDialogs() : m_source(g_timeout_add(50, &PrintDialogs::look, this)) {}
    ~PrintDialogs() { g_source_remove(m_source); }
    PrintDialogs(const PrintDialogs&) = delete;
    PrintDialogs& operator=(const PrintDialogs&) = delete;
    int shown() const { return m_shown; }

private:
    static gboolean look(gpointer data) {
        auto* self = static_cast<PrintDialogs*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* each = windows; each; each = each->next) {
            GtkWidget* window = GTK_WIDGET(each->data);
            if (GTK_IS_DIALOG(window) && gtk_widget_get_mapped(window) &&
                std::string(G_OBJECT_TYPE_NAME(window)) == "GtkPrintUnixDialog") {
                ++self->m_shown;
                gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }
    guint m_source;
    int m_shown = 0;
};

TEST_F(Hostile, PrintOnlyOnAGestureInTheShownTabAndNotAgainAfterACancel) {
    server().page("/printer", text_page("Printer", R"html(
        <button id="print" style="font-size:40px" onclick="print()">Print</button>
        <script>window.__asks = 0; setInterval(() => { print(); ++window.__asks; }, 200);</script>)html"));
    PrintDialogs dialogs;
    // From a tab never shown, and from the shown one without a gesture.
    open(150, "/printer");
    EXPECT_TRUE(asked_again("page-150", 3));
    EXPECT_EQ(dialogs.shown(), 0) << "a background tab printed";
    std::string page = load_in_tab("/printer");
    ASSERT_FALSE(page.empty());
    EXPECT_TRUE(asked_again(page, 5));
    EXPECT_EQ(dialogs.shown(), 0) << "printed without a gesture";
    // The user's click prints once; after the cancel the loop gets nothing more.
    for (int click_count = 1; click_count <= 2; ++click_count) {
        auto [x, y] = screen_point(page, "#print");
        click(x, y);
        EXPECT_TRUE(wait_until([&] { return dialogs.shown() == click_count; }))
            << "the click did not print";
        EXPECT_TRUE(asked_again(page, 5));
        EXPECT_EQ(dialogs.shown(), click_count) << "printed again after a cancel";
    }
    // The input is the user's: the chrome still takes its keys.
    keys("ctrl+t");
    EXPECT_TRUE(wait_until([&] { return tab_count() == 2; }));
    expect_chrome_works();
    expect_all_given_back();
}

TEST_F(Hostile, ContextMenuOnlyForTheUsersRightPressOncePerPress) {
    // The old address, the menu script's own event made up, and a frame of another origin.
    const char* asks = R"(<script>
        window.__asks = 0;
        setInterval(() => { location.href = "tavrolin-menu:open"; ++window.__asks; }, 30);
        setInterval(() => document.getElementById("text")?.dispatchEvent(
            new MouseEvent("contextmenu", {bubbles: true, cancelable: true})), 30);
      </script>)";
    server().page("/asking-frame", std::string("<!doctype html><body>") + asks + "</body>");
    std::string frame = server().url("/asking-frame");
    frame.replace(frame.find("127.0.0.1"), 9, "localhost");
    // And at every right click, just after the browser's own script asked for the menu: a
    // navigation the page starts then must not take the place of that request.
    const char* at_each_press = R"(<script>
        window.addEventListener("contextmenu", () => { location.href = "tavrolin-menu:open"; });
      </script>)";
    server().page("/asking", text_page("Asking", "<iframe src=\"" + frame + "\"></iframe>" + asks +
                                                     at_each_press));
    std::string page = load_in_tab("/asking");
    ASSERT_FALSE(page.empty());
    auto count = [&] {
        deliver_events();
        return events("browser:context").size();
    };
    EXPECT_TRUE(asked_again(page, 30));
    EXPECT_EQ(count(), 0u) << "the page popped the menu by itself";
    EXPECT_EQ(shown_menu(), nullptr);
    // The user's right click brings the menu once, for all the page keeps asking.
    for (size_t press = 1; press <= 2; ++press) {
        auto [x, y] = screen_point(page, "#text");
        click(x, y, 3);
        ASSERT_NE(await_menu(), nullptr) << "no menu for the right click";
        keys("Escape");
        EXPECT_TRUE(await_no_menu());
        EXPECT_TRUE(asked_again(page, 30));
        EXPECT_EQ(count(), press);
        EXPECT_EQ(shown_menu(), nullptr) << "the menu came back by itself";
    }
    // The keys are the user's again: Ctrl+W closes the tab.
    int tabs = tab_count();
    keys("ctrl+t");
    ASSERT_TRUE(wait_until([&] { return tab_count() == tabs + 1; }));
    keys("ctrl+w");
    EXPECT_TRUE(wait_until([&] { return tab_count() == tabs; }));
    expect_chrome_works();
    expect_all_given_back();
}

TEST_F(Hostile, OneClickOpensOneTab) {
    server().page("/popped", text_page("Popped"));
    server().page("/opener", text_page("Opener", R"html(
        <button id="many" style="font-size:40px"
                onclick="for (let i = 0; i < 500; ++i) window.open('/popped?' + i)">Many</button>
        <script>
          window.open("/popped?unasked");
          window.__asks = 0;
          setInterval(() => { window.open("/popped?loop"); ++window.__asks; }, 100);
        </script>)html"));
    std::string page = load_in_tab("/opener");
    ASSERT_FALSE(page.empty());
    auto opened = [&] {
        deliver_events();
        return events("browser:open").size();
    };
    EXPECT_TRUE(asked_again(page, 10));
    EXPECT_EQ(opened(), 0u) << "a page opened tabs without a gesture";
    auto [x, y] = screen_point(page, "#many");
    click(x, y);
    EXPECT_TRUE(wait_until([&] { return opened() == 1; }));
    EXPECT_TRUE(asked_again(page, 10));
    EXPECT_EQ(opened(), 1u);
    EXPECT_EQ(tab_count(), 2);
    EXPECT_LE(web_processes().size(), 4u) << "a process for each window asked for";
    expect_chrome_works();
    expect_all_given_back();
}

TEST_F(Hostile, DownloadsNobodyAskedForWaitAndABurstIsCutShort) {
    const std::string folder = Session::get().home() + "/Downloads";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    server().page("/attachment", "the report\n", "text/plain");
    server().header("/attachment", "Content-Disposition", "attachment; filename=\"report.txt\"");
    // A hidden frame, thirty download links clicked by the script, and the page going there.
    server().page("/saver", text_page("Saver", R"html(
        <iframe hidden src="/attachment?frame"></iframe>
        <a id="link" download="report.txt">r</a>
        <script>
          const link = document.getElementById("link");
          for (let i = 0; i < 30; ++i) { link.href = "/attachment?" + i; link.click(); }
          setTimeout(() => { location = "/attachment?location"; }, 300);
        </script>)html"));
    // From a tab never shown, then from the shown tab without a press of the user's.
    open(160, "/saver");
    std::string shown = load_in_tab("/saver");
    ASSERT_FALSE(shown.empty());
    unsigned shown_id = std::stoul(shown.substr(5));
    // Each download's last state, by id.
    auto downloads = [&] {
        deliver_events();
        std::map<int, Json> last;
        for (const Json& event : events("browser:download")) {
            last[event[1]["id"].get<int>()] = event[1];
        }
        return last;
    };
    // The bar asks about three at most from each tab; the rest went at once, unasked.
    EXPECT_TRUE(wait_until([&] {
        std::map<unsigned, int> held;
        for (const auto& [id, report] : downloads()) {
            held[report["tab"].get<unsigned>()] += report["state"] == "held";
        }
        return held[160] == 3 && held[shown_id] == 3;
    })) << events("browser:download").dump();
    for (int i = 0; i < 10; ++i) {
        wait_until([] { return false; }, 100ms);
    }
    for (const auto& [id, report] : downloads()) {
        EXPECT_EQ(report["state"], "held") << report.dump();
    }
    EXPECT_EQ(downloads().size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(folder) && !std::filesystem::is_empty(folder))
        << "a file landed in the download folder";
    EXPECT_NE(run("shell", "return document.getElementById('status').textContent;"),
              "Download complete");
    // Cancelled as the user does in the bar: a held download keeps its connection to the
    // server meanwhile, and the engine opens only a few to one server.
    for (const auto& [id, report] : downloads()) {
        auto cancelled = invoke("cancel_download", {{"id", id}});
        EXPECT_TRUE(cancelled) << cancelled.error();
    }
    expect_chrome_works();
    expect_all_given_back();
}

// The engine stops a page's process that takes too much memory, and the tab says so.
class Memory : public Hostile {
public:
    static void SetUpTestSuite() {
        // A page reaches this in a moment, and the chrome (about 150 MiB) stays well below it.
        // The engine's own look comes too late to be the one that stops it.
        s_limited = configure([](framework::AppConfig& config) {
            config.web_process_memory.limit_mib = 256;
            config.web_process_memory.kill_threshold = 2;
            config.web_process_memory.poll_seconds = 600;
        });
        Hostile::SetUpTestSuite();
    }
    void SetUp() override {
        if (!s_limited) {
            GTEST_SKIP() << "the browser runs with the shipped limits; run this suite on its own";
        }
        Hostile::SetUp();
    }

private:
    static bool s_limited;
};
bool Memory::s_limited = false;

TEST_F(Memory, RunawayPageIsStoppedAndItsTabSaysWhy) {
    // Takes 32 MiB more every tenth of a second, each byte written so that it counts, up to
    // 1.5 GiB: far past the limit, yet no threat to the machine when the limit fails.
    server().page("/runaway", R"(<!doctype html><title>Runaway</title><body><script>
        const kept = [];
        setInterval(() => {
          if (kept.length < 48) { const block = new Uint8Array(32 << 20); block.fill(7); kept.push(block); }
        }, 100);
      </script></body>)");
    server().page("/calm", text_page("Calm"));
    std::string calm = load_in_tab("/calm");
    keys("ctrl+t");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    std::string runaway = load_in_tab("/runaway");
    ASSERT_FALSE(runaway.empty());
    EXPECT_TRUE(wait_until(
        [&] {
            auto text = probe().run(runaway, "return document.body?.innerText ?? '';", 2s);
            return text && text->is_string() &&
                   text->get<std::string>().find("This page used too much memory") !=
                       std::string::npos;
        },
        60s))
        << "the page was never stopped";
    EXPECT_EQ(tab_count(), 2);
    auto other = probe().run(calm, "return document.title;", 5s);
    EXPECT_TRUE(other && *other == "Calm");
    expect_chrome_works();
    expect_all_given_back();
}

}  // namespace
}  // namespace e2e
