// What pages can and cannot reach: the bridge, the app scheme, other schemes; and what the shell
// document may load under its content security policy.
#include <string>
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

TEST_F(Isolation, PageTopLevelStaysOnWebAddresses) {
    server().page("/plain", text_page("Plain"));
    open(100, "/plain");
    run("page-100", "window.__marker = 1;");
    std::string credentials = server().url("/plain");
    credentials.insert(std::string("http://").size(), "user:secret@");
    // Script expressions for the address each attempt goes to.
    const std::vector<std::string> targets = {
        Json("tavrolin://app/index.html").dump(),
        Json("data:text/html,<title>data</title>").dump(),
        Json("file:///etc/hostname").dump(),
        Json("about:blank").dump(),
        Json("javascript:void(0)").dump(),
        Json("mailto:someone@example.com").dump(),
        Json(credentials).dump(),
        "URL.createObjectURL(new Blob(['<title>blob</title>'], {type: 'text/html'}))",
    };
    for (const auto& target : targets) {
        run("page-100", "location.href = " + target + ";");
        // Nothing announces a refused navigation: watch that the document stays, for a while.
        bool left = wait_until(
            [&] {
                auto marker =
                    probe().run("page-100", "return [location.href, window.__marker ?? null];");
                return !marker || *marker != Json({server().url("/plain"), 1});
            },
            400ms);
        EXPECT_FALSE(left)
            << target << " replaced the page: "
            << run("page-100", "return [location.href, window.__marker ?? null, document.title];")
                   .dump();
    }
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
