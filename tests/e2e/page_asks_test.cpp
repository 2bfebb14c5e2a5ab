// What pages fail at and ask for, in the real program: our error page for a refused connection,
// certificate errors from HTTPS servers made here (one self-signed, one signed by an authority of
// the test's own that only this test trusts), the location bar whose answers outlive a restart,
// page dialogs that hold only their own tab, and the question before a form is sent again.
#include <glib/gstdio.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"
#include "native_menu.h"

namespace e2e {
namespace {

// A loopback port nothing listens on (until a test puts a server there).
int free_port() {
    GSocket* socket =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    int port = 0;
    if (socket && g_socket_bind(socket, any, TRUE, nullptr)) {
        if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
    }
    g_object_unref(any);
    g_object_unref(loopback);
    if (socket) {
        g_socket_close(socket, nullptr);
        g_object_unref(socket);
    }
    return port;
}

class PageAsks : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        // Stored answers of an earlier test would answer this one's pages before any bar.
        forget_shell_storage();
    }

    void press(const std::string& selector) {
        auto [x, y] = screen_point("shell", selector);
        click(x, y);
    }

    bool holds(const std::string& expression, std::chrono::milliseconds timeout = 10s) {
        return wait_until([&] { return run("shell", "return " + expression + ";") == true; },
                          timeout);
    }

    std::string text(const std::string& selector) {
        Json value = run("shell", "return document.querySelector(" + Json(selector).dump() +
                                      ")?.textContent ?? null;");
        return value.is_string() ? value.get<std::string>() : "<none>";
    }

    bool shown(const std::string& id) {
        return run("shell", "return !document.getElementById(" + Json(id).dump() + ").hidden;") ==
               true;
    }

    // Types an address into the address field and presses Enter.
    void type_address(const std::string& address) {
        keys("ctrl+l");
        ASSERT_TRUE(holds("document.activeElement?.id === 'address'"));
        Session::get().xdotool({"type", "--delay", "2", address});
        ASSERT_TRUE(holds("document.getElementById('address').value === " + Json(address).dump()))
            << "the address field holds "
            << run("shell", "return document.getElementById('address').value;").dump();
        keys("Return");
    }

    // The page view on the screen now, or "".
    std::string shown_page() {
        for (const auto& label : page_labels()) {
            if (probe().visible(label)) {
                return label;
            }
        }
        return "";
    }

    // Waits for a page view on the screen whose document is at the address; answers its label.
    std::string await_page(const std::string& address) {
        std::string label;
        wait_until([&] {
            label = shown_page();
            if (label.empty()) {
                return false;
            }
            auto at = probe().run(label, "return location.href;", 500ms);
            return at && *at == address;
        });
        return label;
    }

    // Presses a button of the notice bar once the page view has made room for the bar: until the
    // chrome has laid the view out again, it still lies over the bar and takes the click.
    void press_on_bar(const std::string& selector) {
        Json bottom = run("shell",
                          "return Math.ceil(document.getElementById('notice-bar')"
                          ".getBoundingClientRect().bottom);");
        std::string label = shown_page();
        if (!label.empty() && bottom.is_number()) {
            EXPECT_TRUE(wait_until([&] {
                return probe().allocation(label).y >= bottom.get<int>();
            })) << "the page view covers the bar";
        }
        press(selector);
    }

    void choose_in_menu(const std::string& button, const std::string& entry) {
        press(button);
        GtkMenu* menu = await_menu();
        ASSERT_TRUE(menu) << "no menu from " << button;
        GtkWidget* item = menu_entry(menu, entry);
        ASSERT_TRUE(item) << "no " << entry;
        auto [x, y] = entry_point(item);
        click(x, y);
        ASSERT_TRUE(await_no_menu());
    }

    // What Tools > Connection information says in the status bar.
    std::string connection_information() {
        choose_in_menu(".menu-bar [data-menu=tools]", "Connection information");
        std::string said;
        wait_until([&] {
            said = text("#status");
            return said.rfind("This page", 0) == 0;
        });
        return said;
    }
};

using LoadFailures = PageAsks;

TEST_F(LoadFailures, ARefusedConnectionShowsOurPageAndTriesAgain) {
    int port = free_port();
    ASSERT_NE(port, 0);
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/later";
    type_address(address);
    ASSERT_TRUE(holds("!document.getElementById('load-failure').hidden"))
        << "no error page for a refused connection";
    EXPECT_EQ(text("#load-failure h1"), "This page could not be opened");
    EXPECT_EQ(text("#load-failure-address"), address);
    EXPECT_EQ(text("#load-failure-reason"),
              "The server at 127.0.0.1:" + std::to_string(port) + " refused the connection.");
    EXPECT_TRUE(shown("load-failure-retry"));
    EXPECT_FALSE(shown("load-failure-anyway"));
    EXPECT_EQ(text("#status"), "Page unavailable");
    EXPECT_EQ(shown_page(), "") << "the page view covers our error page";
    EXPECT_TRUE(shown("scheme") == false || text("#scheme") != "HTTPS");

    // The site comes up; Try again reaches it.
    PageServer later(nullptr, port);
    later.page("/later", text_page("Later"));
    press("#load-failure-retry");
    EXPECT_FALSE(await_page(address).empty()) << "Try again did not load the page";
    EXPECT_TRUE(holds("document.getElementById('load-failure').hidden"));
    EXPECT_EQ(later.requests("/later"), 1);
}

// Certificates made for this test by openssl: an authority, a site certificate it signed and a
// self-signed one, all for 127.0.0.1. The authority is trusted in this process alone: its mount
// namespace shows the system's list of authorities with this one added.
class Certificates : public PageAsks {
public:
    static void SetUpTestSuite() {
        Session::get();
        char* made = g_dir_make_tmp("tavrolin-tls-XXXXXX", nullptr);
        ASSERT_TRUE(made);
        s_folder = made;
        g_free(made);
        ASSERT_TRUE(make_certificates()) << "openssl could not make the test's certificates";
        s_trusted = trust_authority();
        Browser::SetUpTestSuite();
    }

protected:
    static GTlsCertificate* certificate(const std::string& name) {
        GError* error = nullptr;
        GTlsCertificate* loaded =
            g_tls_certificate_new_from_files((s_folder + "/" + name + ".pem").c_str(),
                                             (s_folder + "/" + name + ".key").c_str(), &error);
        EXPECT_TRUE(loaded) << (error ? error->message : "");
        g_clear_error(&error);
        return loaded;
    }

    static inline std::string s_folder;
    static inline std::string s_trusted;  // why the authority is not trusted, or ""

private:
    static bool openssl(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"openssl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Session::get().run(argv) == 0;
    }

    static bool make_certificates() {
        const std::string d = s_folder + "/";
        std::ofstream(d + "site.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                         "extendedKeyUsage=serverAuth\n";
        for (const char* name : {"self", "ca", "site"}) {
            if (!openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                          "-out", d + name + ".key"})) {
                return false;
            }
        }
        return openssl({"req", "-x509", "-key", d + "self.key", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-out",
                        d + "self.pem"}) &&
               openssl({"req", "-x509", "-key", d + "ca.key", "-days", "2", "-subj",
                        "/CN=Tavrolin test authority", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign", "-out", d + "ca.pem"}) &&
               openssl({"req", "-new", "-key", d + "site.key", "-subj", "/CN=127.0.0.1", "-out",
                        d + "site.csr"}) &&
               openssl({"x509", "-req", "-in", d + "site.csr", "-CA", d + "ca.pem", "-CAkey",
                        d + "ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "site.ext",
                        "-out", d + "site.pem"});
    }

    // The network process, started later from this thread, inherits the namespace.
    static std::string trust_authority() {
        if (started()) {
            return "the browser started before it could be trusted; run this suite alone";
        }
        const char* system_list = "/etc/ssl/certs/ca-certificates.crt";
        std::string list = s_folder + "/authorities.crt";
        {
            std::ifstream system(system_list);
            std::ifstream ours(s_folder + "/ca.pem");
            std::ofstream out(list);
            out << system.rdbuf() << "\n" << ours.rdbuf();
        }
        if (unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace of its own: ") + g_strerror(errno);
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(list.c_str(), system_list, nullptr, MS_BIND, nullptr) != 0) {
            return std::string("the list of authorities cannot be replaced: ") + g_strerror(errno);
        }
        return "";
    }
};

TEST_F(Certificates, ASelfSignedServerIsNeverCalledSecureBeforeOrAfterOpeningItAnyway) {
    GTlsCertificate* self_signed = certificate("self");
    ASSERT_TRUE(self_signed);
    PageServer server(self_signed);
    g_object_unref(self_signed);
    server.page("/secret", text_page("Secret"));
    std::string address = server.url("/secret");
    type_address(address);
    ASSERT_TRUE(holds("!document.getElementById('load-failure').hidden"))
        << "no error page for a self-signed certificate";
    EXPECT_EQ(text("#load-failure h1"), "This page could not be opened");
    EXPECT_EQ(text("#load-failure-reason"),
              "The certificate of 127.0.0.1:" + std::to_string(server.port()) +
                  " is not trusted: it was not issued by an authority this computer trusts.");
    EXPECT_TRUE(shown("load-failure-back"));
    EXPECT_TRUE(shown("load-failure-anyway"));
    // The engine gives no text of its own for a certificate: none is put in its mouth.
    EXPECT_FALSE(shown("load-failure-detail")) << text("#load-failure-detail");
    EXPECT_EQ(shown_page(), "");
    EXPECT_EQ(text("#scheme"), "Certificate error");
    EXPECT_TRUE(shown("scheme"));
    EXPECT_TRUE(holds("document.getElementById('address-form').hasAttribute('data-warning')"));
    EXPECT_EQ(run("shell", "return getComputedStyle(document.getElementById('scheme')).color;"),
              "rgb(179, 22, 28)");
    EXPECT_EQ(connection_information(),
              "This page's certificate was not trusted: it was not issued by an authority this "
              "computer trusts. The connection may not be private.");

    press("#load-failure-anyway");
    std::string label = await_page(address);
    ASSERT_FALSE(label.empty()) << "Open the page anyway did not show the page";
    EXPECT_EQ(run(label, "return document.title;"), "Secret");
    // Let every late report land before reading the chrome: it must still warn.
    ASSERT_TRUE(holds("document.getElementById('status').textContent === 'Done'"));
    EXPECT_EQ(text("#scheme"), "Certificate error");
    EXPECT_TRUE(holds("document.getElementById('address-form').hasAttribute('data-warning')"));
    EXPECT_EQ(connection_information(),
              "This page's certificate was not trusted: it was not issued by an authority this "
              "computer trusts. The connection may not be private.");

    // The page again, reloaded: the engine now lets it through, the chrome still warns.
    keys("F5");
    ASSERT_TRUE(wait_until([&] { return server.requests("/secret") >= 2; }));
    ASSERT_TRUE(holds("document.getElementById('status').textContent === 'Done'"));
    EXPECT_EQ(text("#scheme"), "Certificate error");
    EXPECT_NE(text("#scheme"), "HTTPS");
}

TEST_F(Certificates, ACertificateFromATrustedAuthorityIsHttps) {
    if (!s_trusted.empty()) {
        GTEST_SKIP() << "the test's authority could not be trusted here: " << s_trusted;
    }
    GTlsCertificate* signed_one = certificate("site");
    ASSERT_TRUE(signed_one);
    PageServer server(signed_one);
    g_object_unref(signed_one);
    server.page("/fine", text_page("Fine"));
    std::string address = server.url("/fine");
    type_address(address);
    std::string label = await_page(address);
    ASSERT_FALSE(label.empty()) << "the page signed by a trusted authority did not show: "
                                << text("#load-failure-reason");
    ASSERT_TRUE(holds("document.getElementById('status').textContent === 'Done'"));
    EXPECT_EQ(text("#scheme"), "HTTPS");
    EXPECT_FALSE(shown("load-failure"));
    EXPECT_EQ(run("shell",
                  "return document.getElementById('address-form').hasAttribute("
                  "'data-warning');"),
              false);
    EXPECT_EQ(connection_information(), "This page uses HTTPS.");
}

// Opens n tabs at the address "to" (numbered) once loaded, without a click of the user's.
const char* const kOpener = R"html(<!doctype html><title>Opener</title><script>
  onload = () => {
    const query = new URLSearchParams(location.search);
    for (let i = 0; i < Number(query.get("n")); i++) window.open((query.get("to") ?? "/popped") + "?" + i);
  };
</script><p>Opener</p>)html";

// --- The location bar and pop-ups, over two runs of the program ---

constexpr const char* kProfileVariable = "TAVROLIN_E2E_PROFILE";
constexpr const char* kPortsVariable = "TAVROLIN_E2E_SITE_PORTS";

// Asks for the location once loaded and keeps what it was told.
const char* const kWhere = R"html(<!doctype html><title>Where</title><script>
  window.answer = null;
  navigator.geolocation.getCurrentPosition(
    () => { window.answer = "allowed"; },
    (failure) => { window.answer = failure.code === failure.PERMISSION_DENIED ? "denied" : "allowed"; },
    { timeout: 3000 });
</script><p>Where am I?</p>)html";

// One run of the browser over the profile and the two site ports the driver test names; the
// sites must be the same ones in both runs, since answers are kept per scheme, host and port.
class PermissionsRun : public PageAsks {
public:
    static void SetUpTestSuite() {
        if (use_profile(kProfileVariable)) {
            Browser::SetUpTestSuite();
        }
    }

    void SetUp() override {
        const char* ports = g_getenv(kPortsVariable);
        if (!g_getenv(kProfileVariable) || !ports) {
            GTEST_SKIP() << "one run of SitePermissions.AnswersOutliveARestart";
        }
        // No clearing of stored data here: what the first run stored is what the second checks.
        Browser::SetUp();
        std::istringstream list(ports);
        int blocked = 0;
        int allowed = 0;
        char comma = 0;
        list >> blocked >> comma >> allowed;
        m_blocked = std::make_unique<PageServer>(nullptr, blocked);
        m_allowed = std::make_unique<PageServer>(nullptr, allowed);
        m_blocked->page("/where", kWhere);
        m_allowed->page("/where", kWhere);
        m_allowed->page("/opener", kOpener);
        m_allowed->page("/popped", text_page("Popped"));
        m_allowed->page("/later", text_page("Later"));
    }

protected:
    // Loads the page and answers the label it shows in.
    std::string visit(PageServer& site, const std::string& path = "/where") {
        std::string address = site.url(path);
        type_address(address);
        std::string label = await_page(address);
        EXPECT_FALSE(label.empty()) << address << " did not show";
        return label;
    }
    Json answer(const std::string& label) { return run(label, "return window.answer;"); }
    bool answered(const std::string& label, const std::string& want) {
        return wait_until([&] { return answer(label) == want; });
    }
    bool bar_asks_for_location() {
        return holds(
            "!document.getElementById('notice-bar').hidden && "
            "document.getElementById('notice-text').textContent === 'This site wants to use your "
            "location.'");
    }

    std::unique_ptr<PageServer> m_blocked;
    std::unique_ptr<PageServer> m_allowed;
};

TEST_F(PermissionsRun, First) {
    std::string label = visit(*m_blocked);
    ASSERT_TRUE(bar_asks_for_location()) << "no bar for the location";
    EXPECT_TRUE(shown("notice-allow") && shown("notice-block"));
    // Nothing is granted while the bar waits; the bar stands above the page, which starts below it.
    EXPECT_EQ(answer(label), nullptr);
    press_on_bar("#notice-block");
    EXPECT_TRUE(answered(label, "denied")) << answer(label);
    EXPECT_TRUE(holds("document.getElementById('notice-bar').hidden"));

    label = visit(*m_allowed);
    ASSERT_TRUE(bar_asks_for_location());
    EXPECT_EQ(answer(label), nullptr);
    press_on_bar("#notice-allow");
    EXPECT_TRUE(answered(label, "allowed")) << answer(label);
    EXPECT_TRUE(holds("document.getElementById('notice-bar').hidden"));

    // Pop-ups of the same site, which the bar lets through from now on.
    visit(*m_allowed, "/opener?n=2");
    ASSERT_TRUE(
        holds("!document.getElementById('notice-bar').hidden && "
              "document.getElementById('notice-text').textContent === 'Pop-up blocked'"))
        << "no notice for the blocked pop-ups";
    press_on_bar("#notice-popups");
    EXPECT_TRUE(holds("document.getElementById('notice-bar').hidden"));
    EXPECT_EQ(m_allowed->requests("/popped"), 0);
    press("#window-close");
    EXPECT_TRUE(wait_until([&] { return probe().window() == nullptr; })) << "the window stayed";
}

TEST_F(PermissionsRun, Second) {
    std::string label = visit(*m_blocked);
    EXPECT_TRUE(answered(label, "denied")) << "the Block was lost: " << answer(label);
    EXPECT_FALSE(shown("notice-bar"));
    label = visit(*m_allowed);
    EXPECT_TRUE(answered(label, "allowed")) << "the Allow was lost: " << answer(label);
    EXPECT_FALSE(shown("notice-bar"));
    // Pop-ups to an address of their own, apart from any the restored tabs may open.
    type_address(m_allowed->url("/opener?n=2&to=/later"));
    EXPECT_TRUE(wait_until([&] { return m_allowed->requests("/later") == 2; }))
        << "the pop-ups allowed in the first run were refused";
    EXPECT_FALSE(shown("notice-bar"));

    choose_in_menu(".menu-bar [data-menu=tools]", "Site permissions");
    ASSERT_TRUE(holds("!document.getElementById('site-permissions').hidden"));
    Json rows = run("shell",
                    "return [...document.querySelectorAll('#site-permissions-list "
                    ".site-permission')].map((row) => [...row.querySelectorAll('span')].map("
                    "(span) => span.textContent));");
    auto site = [](PageServer& server) {
        return "http://127.0.0.1:" + std::to_string(server.port());
    };
    EXPECT_EQ(rows, Json::array({Json::array({site(*m_blocked), "Location", "Blocked"}),
                                 Json::array({site(*m_allowed), "Location", "Allowed"}),
                                 Json::array({site(*m_allowed), "Pop-ups", "Allowed"})}));
}

// Runs one step of the pair above in a process of its own; answers its output when it failed.
::testing::AssertionResult run_step(const std::string& profile, const std::string& ports,
                                    const std::string& step) {
    return run_test_process("PermissionsRun." + step,
                            {{kProfileVariable, profile}, {kPortsVariable, ports}});
}

TEST(SitePermissions, AnswersOutliveARestart) {
    // The ports are free when chosen, but another test's server may take one before a run binds
    // it: the pair then goes again, on other ports and over a new profile.
    for (int attempt = 1;; ++attempt) {
        char* made = g_dir_make_tmp("tavrolin-profile-XXXXXX", nullptr);
        ASSERT_TRUE(made);
        std::string profile = made;
        g_free(made);
        std::string ports = std::to_string(free_port()) + "," + std::to_string(free_port());
        auto first = run_step(profile, ports, "First");
        auto second = first ? run_step(profile, ports, "Second") : first;
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
        bool taken =
            !second && std::string(second.message()).find("cannot listen") != std::string::npos;
        if (taken && attempt < 3) {
            continue;
        }
        EXPECT_TRUE(first);
        if (first) {
            EXPECT_TRUE(second);
        }
        return;
    }
}

// --- Page dialogs and the form question ---

// Shows one alert after another; once they stop, says so in its title.
const char* const kAlertLoop = R"html(<!doctype html><title>Loop</title><script>
  onload = () => setTimeout(() => {
    for (let i = 0; i < 300; i++) alert("Again " + i);
    document.title = "Stopped";
  }, 0);
</script><p>Alerts</p>)html";

class PageDialogs : public PageAsks {
protected:
    void SetUp() override {
        PageAsks::SetUp();
        server().page("/calm", text_page("Calm"));
        server().page("/loop", kAlertLoop);
        server().page("/form", R"html(<!doctype html><title>Form</title>
          <form method="post" action="/posted"><input name="q" value="1"></form>)html");
        server().page("/posted", text_page("Posted"));
    }

    ::testing::AssertionResult dialog_says(const std::string& message) {
        // Drawn is not yet seen: the page view covers the dialog until the chrome hides it, and
        // a press before then goes to the page.
        if (holds("!document.getElementById('page-dialog').hidden && "
                  "document.getElementById('page-dialog-message').textContent === " +
                  Json(message).dump()) &&
            wait_until([&] { return shown_page().empty(); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the dialog shows "
               << run("shell",
                      "const d = document.getElementById('page-dialog'); return {hidden: d.hidden, "
                      "message: document.getElementById('page-dialog-message').textContent, "
                      "focus: document.activeElement?.id ?? null};")
                      .dump()
               << ", the page view shown is \"" << shown_page() << "\"";
    }

    void select_tab(unsigned id) { press(".tab-select[data-tab=\"" + std::to_string(id) + "\"]"); }
};

TEST_F(PageDialogs, AnAlertLoopHoldsOnlyItsOwnTabUntilStopped) {
    std::string calm = load_in_tab("/calm");
    ASSERT_FALSE(calm.empty());
    keys("ctrl+t");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    type_address(server().url("/loop"));
    ASSERT_TRUE(dialog_says("Again 0")) << "the alert is not drawn by the chrome";
    EXPECT_EQ(text("#page-dialog-heading"),
              "The page at 127.0.0.1:" + std::to_string(server().port()) + " says:");
    EXPECT_EQ(shown_page(), "") << "the looping page covers its dialog";
    EXPECT_FALSE(shown("page-dialog-stop-row")) << "a first dialog offers no stop";
    // The dialog takes the keys from the page it covers.
    EXPECT_TRUE(holds("document.activeElement?.id === 'page-dialog-ok'"));
    press("#page-dialog-ok");
    ASSERT_TRUE(dialog_says("Again 1"));
    EXPECT_TRUE(shown("page-dialog-stop-row"));

    // The other tab is shown and works while the loop waits on its dialog.
    select_tab(1);
    EXPECT_TRUE(wait_until([&] { return shown_page() == calm; })) << "the other tab is held";
    EXPECT_FALSE(shown("page-dialog"));
    auto answer = probe().run(calm, "return document.title;", 2s);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "Calm");

    select_tab(2);
    ASSERT_TRUE(dialog_says("Again 1")) << "the dialog did not wait on its tab";
    press("#page-dialog-stop");
    ASSERT_TRUE(holds("document.getElementById('page-dialog-stop').checked"));
    press("#page-dialog-ok");
    std::string loop;
    EXPECT_TRUE(wait_until([&] {
        loop = shown_page();
        if (loop.empty()) {
            return false;
        }
        auto title = probe().run(loop, "return document.title;", 500ms);
        return title && *title == "Stopped";
    })) << "the page went on showing dialogs";
    EXPECT_FALSE(shown("page-dialog"));
}

TEST_F(PageDialogs, ATabWaitingOnADialogStillCloses) {
    std::string calm = load_in_tab("/calm");
    ASSERT_FALSE(calm.empty());
    keys("ctrl+t");
    ASSERT_TRUE(wait_until([&] { return tab_count() == 2; }));
    type_address(server().url("/loop"));
    ASSERT_TRUE(dialog_says("Again 0"));
    ASSERT_EQ(page_labels().size(), 2u);
    keys("ctrl+w");
    EXPECT_TRUE(wait_until([&] { return tab_count() == 1 && page_labels().size() == 1; }))
        << "the tab with the dialog did not close";
    EXPECT_TRUE(wait_until([&] { return shown_page() == calm; }));
    EXPECT_FALSE(shown("page-dialog"));
    auto answer = probe().run(calm, "return document.title;", 2s);
    EXPECT_TRUE(answer && *answer == "Calm");
}

TEST_F(PageDialogs, ReloadingAFormsAnswerAsksBeforeSendingItAgain) {
    std::string label = load_in_tab("/form");
    ASSERT_FALSE(label.empty());
    // The server lives for the whole program: count from what it had.
    const int before = server().posts("/posted");
    run(label, "document.forms[0].submit();");
    ASSERT_TRUE(wait_until([&] { return server().posts("/posted") == before + 1; }));
    ASSERT_FALSE(await_page(server().url("/posted")).empty());
    ASSERT_TRUE(holds("document.getElementById('status').textContent === 'Done'"));

    keys("F5");
    ASSERT_TRUE(dialog_says("To show this page again, the form data must be sent again. Send it?"))
        << "reload sent the form without asking";
    EXPECT_EQ(text("#page-dialog-ok"), "Send");
    EXPECT_EQ(text("#page-dialog-cancel"), "Cancel");
    EXPECT_EQ(server().posts("/posted"), before + 1);
    press("#page-dialog-cancel");
    EXPECT_TRUE(wait_until([&] { return shown_page() == label; })) << "Cancel left no page";
    EXPECT_FALSE(shown("page-dialog"));
    EXPECT_EQ(server().posts("/posted"), before + 1);

    keys("F5");
    ASSERT_TRUE(dialog_says("To show this page again, the form data must be sent again. Send it?"));
    // Send has the focus, so Enter sends.
    ASSERT_TRUE(holds("document.activeElement?.id === 'page-dialog-ok'"));
    keys("Return");
    EXPECT_TRUE(wait_until([&] { return server().posts("/posted") == before + 2; }))
        << "Send did not send the form again";
    EXPECT_TRUE(wait_until([&] { return shown_page() == label; }));
}

// --- Pop-ups ---

using Popups = PageAsks;

TEST_F(Popups, FiftyUnaskedOpenNoTabSayItAndTheSiteMayBeAllowed) {
    server().page("/opener", kOpener);
    server().page("/popped", text_page("Popped"));
    const int tabs = tab_count();
    const int popped = server().requests("/popped");
    std::string label = load_in_tab("/opener?n=50");
    ASSERT_FALSE(label.empty());
    ASSERT_TRUE(
        holds("!document.getElementById('notice-bar').hidden && "
              "document.getElementById('notice-text').textContent === 'Pop-up blocked'"))
        << "no notice for the blocked pop-ups";
    EXPECT_EQ(text("#notice-popups"), "Allow pop-ups from this site");
    EXPECT_FALSE(shown("notice-allow"));
    // Late ones would have come by now.
    for (int i = 0; i < 10; ++i) {
        wait_until([] { return false; }, 100ms);
    }
    EXPECT_EQ(tab_count(), tabs);
    EXPECT_EQ(server().requests("/popped"), popped);

    press_on_bar("#notice-popups");
    ASSERT_TRUE(holds("document.getElementById('notice-bar').hidden"));
    type_address(server().url("/opener?n=2&allowed"));
    EXPECT_TRUE(wait_until([&] { return tab_count() == tabs + 2; }))
        << "the allowed site's pop-ups did not open";
    EXPECT_TRUE(wait_until([&] { return server().requests("/popped") == popped + 2; }));
    EXPECT_FALSE(shown("notice-bar"));

    // Removed from Site permissions, the site is stopped again.
    choose_in_menu(".menu-bar [data-menu=tools]", "Site permissions");
    ASSERT_TRUE(holds("!document.getElementById('site-permissions').hidden"));
    std::string site = "http://127.0.0.1:" + std::to_string(server().port());
    press("#site-permissions-list [aria-label=\"Remove Pop-ups for " + site + "\"]");
    ASSERT_TRUE(
        holds("document.querySelectorAll('#site-permissions-list .site-permission')"
              ".length === 0"));
    press("#close-site-permissions");
    ASSERT_TRUE(holds("document.getElementById('site-permissions').hidden"));
    const int now = tab_count();
    type_address(server().url("/opener?n=1&removed"));
    EXPECT_TRUE(holds("!document.getElementById('notice-bar').hidden"));
    EXPECT_EQ(tab_count(), now);
}

}  // namespace
}  // namespace e2e
