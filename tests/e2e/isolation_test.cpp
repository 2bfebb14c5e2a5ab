// What pages can and cannot reach: the bridge, the app scheme, other schemes; and what the shell
// document may load under its content security policy.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

class Isolation : public Browser {};

// Records every resource a web view starts loading and how it ended.
struct ResourceLog {
    struct Entry {
        std::string uri;
        bool finished = false;
        bool failed = false;
    };
    std::vector<Entry> entries;

    void attach(WebKitWebView* view) {
        g_signal_connect(
            view, "resource-load-started",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                           ResourceLog* log) {
                log->entries.push_back({webkit_uri_request_get_uri(request)});
                auto* index = GINT_TO_POINTER(log->entries.size());
                g_object_set_data(G_OBJECT(resource), "log", log);
                g_signal_connect(
                    resource, "failed", G_CALLBACK(+[](WebKitWebResource* r, GError*, gpointer i) {
                        auto* log =
                            static_cast<ResourceLog*>(g_object_get_data(G_OBJECT(r), "log"));
                        log->entries[GPOINTER_TO_INT(i) - 1].failed = true;
                    }),
                    index);
                g_signal_connect(
                    resource, "finished", G_CALLBACK(+[](WebKitWebResource* r, gpointer i) {
                        auto* log =
                            static_cast<ResourceLog*>(g_object_get_data(G_OBJECT(r), "log"));
                        log->entries[GPOINTER_TO_INT(i) - 1].finished = true;
                    }),
                    index);
            }),
            this);
    }
    void detach(WebKitWebView* view) { g_signal_handlers_disconnect_by_data(view, this); }
};

TEST_F(Isolation, PageSeesNoBridge) {
    server().page("/plain", text_page("Plain"));
    open(100, "/plain");
    Json seen = run("page-100", R"js(
        return [typeof window.tavrolinHost, typeof window.__tavrolinHostEvent,
                typeof (window.webkit && window.webkit.messageHandlers &&
                        window.webkit.messageHandlers.tavrolin)];
    )js");
    EXPECT_EQ(seen, Json({"undefined", "undefined", "undefined"}));
    // The shell itself has it, so the probe above looks at the right thing.
    EXPECT_EQ(run("shell", "return typeof window.tavrolinHost;"), "object");
}

TEST_F(Isolation, PageCannotLoadAppFilesByFetchOrFrame) {
    server().page("/plain", text_page("Plain"));
    open(100, "/plain");
    WebKitWebView* page = probe().view("page-100");
    ResourceLog log;
    log.attach(page);
    Json fetched = run("page-100", R"js(
        try {
          const response = await fetch("tavrolin://app/index.html");
          return "read " + (await response.text()).length;
        } catch (failure) {
          return "refused";
        }
    )js");
    EXPECT_EQ(fetched, "refused");
    run("page-100", R"js(
        const frame = document.createElement("iframe");
        frame.src = "tavrolin://app/index.html";
        document.body.append(frame);
    )js");
    auto app_requests = [&](bool failed) {
        int count = 0;
        for (const auto& entry : log.entries) {
            if (entry.uri.rfind("tavrolin:", 0) == 0 && entry.failed == failed &&
                (failed || entry.finished)) {
                ++count;
            }
        }
        return count;
    };
    // The frame asks and is refused; the fetch before it never got a resource at all.
    EXPECT_TRUE(wait_until([&] { return app_requests(true) > 0; })) << "no refused frame load";
    EXPECT_EQ(app_requests(false), 0) << "an app file was served to a page";
    log.detach(page);
    // The page is still the one it was.
    EXPECT_EQ(run("page-100", "return location.href;"), server().url("/plain"));
}

// What the engine did with a page view's top-level navigations, as its own signals tell.
class NavigationLog {
public:
    enum class Step { Asked, Started, Committed, Ended };

    explicit NavigationLog(WebKitWebView* view) : m_view(view) {
        // Hooks see an emission before any handler can stop it.
        m_policy = hook("decide-policy", [](NavigationLog& log, const GValue* values) {
            auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                log.steps.push_back(Step::Asked);
            }
        });
        m_load = hook("load-changed", [](NavigationLog& log, const GValue* values) {
            auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]));
            if (event == WEBKIT_LOAD_STARTED) {
                log.steps.push_back(Step::Started);
            } else if (event == WEBKIT_LOAD_COMMITTED) {
                log.steps.push_back(Step::Committed);
            } else if (event == WEBKIT_LOAD_FINISHED) {
                log.steps.push_back(Step::Ended);
            }
        });
        m_failed = hook("load-failed", [](NavigationLog& log, const GValue*) {
            log.steps.push_back(Step::Ended);
        });
    }
    ~NavigationLog() {
        for (auto [name, id] : {std::pair{"decide-policy", m_policy},
                                {"load-changed", m_load},
                                {"load-failed", m_failed}}) {
            g_signal_remove_emission_hook(g_signal_lookup(name, WEBKIT_TYPE_WEB_VIEW), id);
        }
    }
    NavigationLog(const NavigationLog&) = delete;
    NavigationLog& operator=(const NavigationLog&) = delete;

    bool has(Step step) const { return std::find(steps.begin(), steps.end(), step) != steps.end(); }
    // A load that started has ended one way or the other, or none started.
    bool over() const {
        auto started = std::find(steps.begin(), steps.end(), Step::Started);
        return started == steps.end() ||
               std::find(started, steps.end(), Step::Ended) != steps.end();
    }

    std::vector<Step> steps;

private:
    using Record = void (*)(NavigationLog&, const GValue*);
    struct Hook {
        NavigationLog* log;
        Record record;
    };
    gulong hook(const char* signal, Record record) {
        return g_signal_add_emission_hook(
            g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW), 0,
            [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
                auto* hook = static_cast<Hook*>(data);
                if (g_value_get_object(&values[0]) == hook->log->m_view) {
                    hook->record(*hook->log, values);
                }
                return TRUE;
            },
            new Hook{this, record}, [](gpointer data) { delete static_cast<Hook*>(data); });
    }

    WebKitWebView* m_view;
    gulong m_policy = 0;
    gulong m_load = 0;
    gulong m_failed = 0;
};

TEST_F(Isolation, PageTopLevelStaysOnWebAddresses) {
    server().page("/plain", text_page("Plain"));
    open(100, "/plain");
    // An allowed navigation of the page asks it to unload first.
    run("page-100", R"js(
        window.__marker = 1;
        window.__unloading = 0;
        addEventListener("beforeunload", () => ++window.__unloading);
    )js");
    std::string credentials = server().url("/plain");
    credentials.insert(std::string("http://").size(), "user:secret@");
    // Script expressions for the address each attempt goes to.
    const std::vector<std::string> targets = {
        Json("tavrolin://app/index.html").dump(),
        Json("data:text/html,<title>data</title>").dump(),
        Json("file:///etc/hostname").dump(),
        Json("about:blank").dump(),
        Json("mailto:someone@example.com").dump(),
        Json(credentials).dump(),
        "URL.createObjectURL(new Blob(['<title>blob</title>'], {type: 'text/html'}))",
    };
    int sentinel = 0;
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        NavigationLog log(probe().view("page-100"));
        run("page-100", "location.href = " + target + ";");
        // Nothing announces a refused navigation. The browser answers navigations in the order
        // they are asked, so a frame that loads after the attempt has been put to it has its
        // answer after the attempt's: by then the page has begun to unload if the browser let
        // the attempt go on. One that went on is over once its load has ended either way.
        settle_page("page-100");
        std::string frame = server().url("/plain?sentinel=" + std::to_string(++sentinel));
        run("page-100",
            "const frame = document.createElement('iframe'); frame.src = " + Json(frame).dump() +
                "; frame.onload = () => { window.__sentinel = frame.src; }; "
                "document.body.append(frame);");
        // An attempt that the page has begun to unload for may start its load a while later (in
        // a process of its own, say): it is over once that load has ended too.
        ASSERT_TRUE(wait_until([&] {
            if (log.has(NavigationLog::Step::Started)) {
                return log.over();
            }
            auto seen = probe().run("page-100",
                                    "return [window.__sentinel ?? null, window.__unloading];", 1s);
            return seen && *seen == Json({frame, 0});
        })) << "neither the attempt nor the frame after it came to an end";
        EXPECT_FALSE(log.has(NavigationLog::Step::Committed)) << "another document came in";
        if (!log.has(NavigationLog::Step::Started)) {
            EXPECT_EQ(run("page-100", "return window.__unloading;"), 0)
                << "the page was let go to another document";
        }
        Json stays = run("page-100", "return [location.href, window.__marker ?? null];");
        EXPECT_EQ(stays, Json({server().url("/plain"), 1}))
            << "replaced the page: "
            << run("page-100", "return [location.href, window.__marker ?? null, document.title];")
                   .dump();
        run("page-100", "window.__unloading = 0; document.querySelector('iframe')?.remove();");
    }
    // A javascript: address runs in the page and leaves it where it is.
    run("page-100", "location.href = 'javascript:void(window.__ran = true)';");
    EXPECT_TRUE(
        wait_until([&] { return run("page-100", "return window.__ran ?? false;") == true; }));
    EXPECT_EQ(run("page-100", "return [location.href, window.__marker ?? null];"),
              Json({server().url("/plain"), 1}));
    EXPECT_EQ(page_labels(), std::vector<std::string>{"page-100"});
}

// Frames are not held to the web address rule: blank, srcdoc and data frames still work.
TEST_F(Isolation, FramesKeepTheirOwnSchemes) {
    server().page("/plain", text_page("Plain"));
    open(100, "/plain");
    Json frames = run("page-100", R"js(
        const make = (attributes) => new Promise((resolve) => {
          const frame = document.createElement("iframe");
          frame.onload = () => resolve(frame);
          Object.assign(frame, attributes);
          document.body.append(frame);
        });
        const blank = await make({src: "about:blank"});
        blank.contentDocument.body.textContent = "written";
        const srcdoc = await make({srcdoc: "<p>inline</p>"});
        await make({src: "data:text/html,<p>data</p>"});
        return [blank.contentDocument.body.textContent, srcdoc.contentDocument.body.textContent,
                document.querySelectorAll("iframe").length];
    )js");
    EXPECT_EQ(frames, Json({"written", "inline", 3}));
    EXPECT_EQ(run("page-100", "return location.href;"), server().url("/plain"));
}

TEST_F(Isolation, CommandsRefuseNonWebAddresses) {
    std::string credentials = server().url("/plain");
    credentials.insert(std::string("http://").size(), "user@");
    for (const std::string& address :
         {std::string("ftp://127.0.0.1/"), std::string("file:///etc/hostname"),
          std::string("about:blank"), std::string("tavrolin://app/index.html"), credentials,
          std::string("127.0.0.1")}) {
        auto opened = invoke("open_page", {{"id", 101}, {"url", address}});
        ASSERT_FALSE(opened) << address;
        EXPECT_EQ(opened.error(), "Enter a valid HTTP or HTTPS address.") << address;
    }
    EXPECT_TRUE(page_labels().empty());
    // Nor can an open page be sent there.
    server().page("/plain", text_page("Plain"));
    open(101, "/plain");
    auto loaded = invoke("navigate_page", {{"id", 101}, {"action", "load"}, {"url", credentials}});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Enter a valid HTTP or HTTPS address.");
    EXPECT_EQ(run("page-101", "return location.href;"), server().url("/plain"));
}

TEST_F(Isolation, ShellLoadsNothingRemote) {
    for (const char* path : {"/remote.js", "/remote.css", "/remote.png", "/remote-data"}) {
        server().page(path, "x", "text/plain");
    }
    std::string base = server().url("");
    Json outcome = run("shell", "const base = " + Json(base).dump() + ";" + R"js(
        const violations = [];
        document.addEventListener("securitypolicyviolation", (event) => violations.push(event.violatedDirective));
        const settle = (element) => new Promise((resolve) => {
          element.onload = () => resolve("loaded");
          element.onerror = () => resolve("blocked");
          document.head.append(element);
        });
        const script = document.createElement("script");
        script.src = base + "/remote.js";
        const style = document.createElement("link");
        style.rel = "stylesheet";
        style.href = base + "/remote.css";
        const image = document.createElement("img");
        image.src = base + "/remote.png";
        const results = await Promise.all([settle(script), settle(style), settle(image),
          fetch(base + "/remote-data").then(() => "loaded", () => "blocked")]);
        for (const element of [script, style, image]) element.remove();
        return {results, violations: violations.length};
    )js");
    EXPECT_EQ(outcome["results"], Json({"blocked", "blocked", "blocked", "blocked"}));
    EXPECT_GE(outcome["violations"].get<int>(), 4);
    for (const char* path : {"/remote.js", "/remote.css", "/remote.png", "/remote-data"}) {
        EXPECT_EQ(server().requests(path), 0) << path;
    }
}

TEST_F(Isolation, PageCommandsAndFrameworkCommandsAreShellOnly) {
    server().page("/plain", text_page("Plain"));
    open(100, "/plain");
    // A page has no channel at all, even when it fakes the names the shell uses.
    Json tried = run("page-100", R"js(
        try {
          window.webkit.messageHandlers.tavrolin.postMessage({command: "open_page", args: "{}"});
          return "sent";
        } catch (failure) {
          return "no channel";
        }
    )js");
    EXPECT_EQ(tried, "no channel");
    // The same command from the shell works.
    auto opened = invoke("open_page", {{"id", 102}, {"url", server().url("/plain")}});
    EXPECT_TRUE(opened) << opened.error();
    auto refused = invoke("window.set_title", {{"title", "x"}});
    EXPECT_FALSE(refused);
    EXPECT_STREQ(gtk_window_get_title(probe().window()), "Tavrolin Browser");
}

}  // namespace
}  // namespace e2e
