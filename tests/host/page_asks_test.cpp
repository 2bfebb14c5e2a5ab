// What page views fail at and ask for: the reports of failed and committed loads, and the
// permission requests and dialogs that wait for the shell's answer.

#include <optional>
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace host_test {
namespace {

using Lines = std::vector<std::string>;

class PageAsks : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        listen(true);
        view = open(7);
        ASSERT_NE(view, nullptr);
    }
    // With false, the shell hears of loads but not of permissions or dialogs, which is how a test
    // gets an application with nobody to ask.
    void listen(bool with_asks) {
        std::vector<std::string> events = {"browser:load-failed", "browser:committed"};
        if (with_asks) {
            events.insert(events.end(), {"browser:permission", "browser:dialog"});
        }
        for (const auto& event : events) {
            ASSERT_TRUE(call("event.listen", {{"event", event}}).ok());
        }
    }
    // Reads through the current view each time, so after a restart the test has to set view again
    // before it calls a hook.
    const framework::WebViewConfig& hooks() { return view->config(); }

    // A permission request whose answer lands in the returned slot.
    std::shared_ptr<std::optional<bool>> ask(framework::Permission permission,
                                             const std::string& url = "https://example.com/a") {
        // The slot has three states: empty while nothing has answered, then true or false. It is
        // shared with the answer function, so an answer that comes late still writes to live
        // memory.
        auto answer = std::make_shared<std::optional<bool>>();
        framework::PermissionRequest request;
        request.permission = permission;
        request.url = url;
        request.answer = [answer](bool allow) { *answer = allow; };
        hooks().permission_requested(std::move(request));
        return answer;
    }
    // The text matters for prompts; the other kinds are judged by accept, or by whether an answer
    // came at all.
    struct DialogAnswer {
        bool accept;
        std::string text;
    };
    std::shared_ptr<std::optional<DialogAnswer>> show(framework::DialogKind kind,
                                                      const std::string& message) {
        // Works like the slot in ask: it stays empty for as long as the dialog waits.
        auto answer = std::make_shared<std::optional<DialogAnswer>>();
        framework::ScriptDialog dialog;
        dialog.kind = kind;
        dialog.message = message;
        dialog.default_text = "suggested";
        dialog.answer = [answer](bool accept, const std::string& text) {
            *answer = DialogAnswer{accept, text};
        };
        hooks().script_dialog(std::move(dialog));
        return answer;
    }

    FakeWebView* view = nullptr;
};

TEST_F(PageAsks, FailedLoadsReportTheReasonAndTheCertificateProblems) {
    framework::LoadFailure refused{"https://example.com/x", framework::LoadFailureKind::Refused,
                                   "Could not connect", 0};
    hooks().load_failed(refused);
    // Problems are bit flags that can be combined. The two set here come out as the list
    // "untrusted-issuer", "expired", while failures of another kind send null for the certificate.
    framework::LoadFailure certificate{"https://example.com/",
                                       framework::LoadFailureKind::Certificate, "",
                                       framework::kUntrustedIssuer | framework::kExpired};
    hooks().load_failed(certificate);
    // A failure at an address that is no web address is still reported, only with a null url.
    framework::LoadFailure elsewhere{"about:blank", framework::LoadFailureKind::Other, "odd", 0};
    hooks().load_failed(elsewhere);
    EXPECT_EQ(
        delivered(),
        (Lines{
            R"(shell browser:load-failed {"id":7,"url":"https://example.com/x","reason":"refused","message":"Could not connect","certificate":null})",
            R"(shell browser:load-failed {"id":7,"url":"https://example.com/","reason":"certificate","message":"","certificate":["untrusted-issuer","expired"]})",
            R"(shell browser:load-failed {"id":7,"url":null,"reason":"other","message":"odd","certificate":null})"}));
}

TEST_F(PageAsks, CommitsReportTheConnectionAndAFormPost) {
    // Four commits give three lines, because about:blank is not reported at all. The third has its
    // connection flag set like the second, but a certificate problem outweighs it and the security
    // becomes "certificate-error".
    hooks().load_committed({"http://example.com/", false, 0, false});
    hooks().load_committed({"https://example.com/", true, 0, true});
    hooks().load_committed({"https://example.com/", true, framework::kWrongHost, false});
    hooks().load_committed({"about:blank", false, 0, false});
    EXPECT_EQ(
        delivered(),
        (Lines{
            R"(shell browser:committed {"id":7,"url":"http://example.com/","security":"none","problems":[],"formData":false})",
            R"(shell browser:committed {"id":7,"url":"https://example.com/","security":"secure","problems":[],"formData":true})",
            R"(shell browser:committed {"id":7,"url":"https://example.com/","security":"certificate-error","problems":["wrong-host"],"formData":false})"}));
}

TEST_F(PageAsks, APermissionWaitsForTheShellsAnswerOnce) {
    // The shell is told the site, not the page: scheme, host and port stay, while "/page?q" is
    // dropped. Requests are numbered from 1 in the order they are made.
    auto location = ask(framework::Permission::Geolocation, "https://example.com:8443/page?q");
    auto camera = ask(framework::Permission::Camera);
    EXPECT_EQ(
        delivered(),
        (Lines{
            R"(shell browser:permission {"id":7,"request":1,"permission":"geolocation","site":"https://example.com:8443"})",
            R"(shell browser:permission {"id":7,"request":2,"permission":"camera","site":"https://example.com"})"}));
    EXPECT_FALSE(location->has_value()) << "nothing is granted before the answer";
    // The refusal helper returns an empty string when the command succeeds.
    EXPECT_EQ(refusal("answer_permission", {{"id", 7}, {"request", 1}, {"allow", true}}), "");
    EXPECT_EQ(*location, std::optional<bool>(true));
    // A request is used up by its first answer. The second one says the opposite on purpose, so
    // the check after it would notice if it got through.
    EXPECT_EQ(refusal("answer_permission", {{"id", 7}, {"request", 1}, {"allow", false}}),
              "That request is no longer waiting.");
    EXPECT_EQ(*location, std::optional<bool>(true));
    // Answering request 1 must leave request 2 waiting.
    EXPECT_FALSE(camera->has_value());
}

TEST_F(PageAsks, RequestsAreDeniedWithoutAShellToAskOrAWebAddress) {
    // The shell is listening here, so the denial is due to the address alone: about:blank has no
    // site to ask about.
    auto odd = ask(framework::Permission::Geolocation, "about:blank");
    EXPECT_EQ(*odd, std::optional<bool>(false));
    // Starting again replaces the application and its listeners, and the old view pointer goes
    // with them. That is why the events are registered and the page opened once more, this time
    // without the two asks.
    start(host::app_config());
    listen(false);
    view = open(7);
    auto unheard = ask(framework::Permission::Notifications);
    EXPECT_EQ(*unheard, std::optional<bool>(false));
    auto dialog = show(framework::DialogKind::Alert, "hi");
    // An alert offers no choice, so it only matters that it is answered and the page's script can
    // go on.
    ASSERT_TRUE(dialog->has_value());
    auto leave = show(framework::DialogKind::BeforeUnload, "");
    ASSERT_TRUE(leave->has_value());
    EXPECT_TRUE((*leave)->accept) << "leaving never waits on a question nobody can answer";
}

TEST_F(PageAsks, ClosingThePageViewDeniesAndDismissesWhatWaits) {
    auto location = ask(framework::Permission::Geolocation);
    auto confirm = show(framework::DialogKind::Confirm, "Sure?");
    // The hooks hold the answers; a copy of them must not keep the request alive past the view.
    view = nullptr;
    // The pointer was cleared first because closing destroys the view it referred to.
    ASSERT_TRUE(call("close_page", {{"id", 7}}).ok());
    // Lets the work queued for the UI thread run, so that the view is really gone before the
    // answers are tried.
    backend().pump_idle();
    // The fake's answers are plain functions: what counts is that the host let them go.
    EXPECT_EQ(refusal("answer_permission", {{"id", 7}, {"request", 1}, {"allow", true}}),
              "That tab is closed.");
    EXPECT_EQ(
        refusal("answer_dialog",
                {{"id", 7}, {"dialog", 2}, {"accept", true}, {"text", nullptr}, {"stop", false}}),
        "That tab is closed.");
    // The slots stay empty because these answers are the test's own lambdas: dropping one calls
    // nothing, and the late commands above did not reach it either.
    EXPECT_FALSE(location->has_value());
    EXPECT_FALSE(confirm->has_value());
}

TEST_F(PageAsks, DialogsAreAnsweredAndStoppedUntilTheNextDocument) {
    auto prompt = show(framework::DialogKind::Prompt, "Name?");
    EXPECT_EQ(
        delivered(),
        (Lines{
            R"(shell browser:dialog {"id":7,"dialog":1,"kind":"prompt","message":"Name?","defaultText":"suggested"})"}));
    // Does two things at once: it answers the prompt with "Ada" and asks for no more dialogs from
    // this document.
    EXPECT_EQ(
        refusal("answer_dialog",
                {{"id", 7}, {"dialog", 1}, {"accept", true}, {"text", "Ada"}, {"stop", true}}),
        "");
    ASSERT_TRUE(prompt->has_value());
    EXPECT_TRUE((*prompt)->accept);
    EXPECT_EQ((*prompt)->text, "Ada");
    // Stopped: the next ones are dismissed at once and the shell hears nothing of them.
    auto again = show(framework::DialogKind::Confirm, "Again?");
    // Answered before the hook returned, and as not accepted, although the shell never sent an
    // answer.
    ASSERT_TRUE(again->has_value());
    EXPECT_FALSE((*again)->accept);
    // The prompt's line is still the only one, so nothing was sent for the second dialog.
    EXPECT_EQ(delivered().size(), 1u);
    // A committed load means a new document, and that lifts the stop.
    hooks().load_committed({"https://example.com/next", true, 0, false});
    auto fresh = show(framework::DialogKind::Alert, "New page");
    // Waiting again instead of being dismissed, so the shell is being asked once more.
    EXPECT_FALSE(fresh->has_value());
    // Number 1 belonged to the prompt. Using it again is refused and cannot settle the dialog that
    // is open now.
    EXPECT_EQ(
        refusal("answer_dialog",
                {{"id", 7}, {"dialog", 1}, {"accept", true}, {"text", nullptr}, {"stop", false}}),
        "That dialog is no longer open.");
}

// The arguments are kept as JSON text, so a row can leave one out or give it the wrong type; the
// test parses them just before the call.
struct Refusal {
    const char* command;
    const char* args;
    const char* caller;
    const char* text;
};

constexpr const char* kNotASite =
    "Invalid argument \"site\": expected a site such as \"https://example.com\".";

class PageAskCommands : public PageAsks, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PageAskCommands, CheckTheCallerAndTheArguments) {
    const Refusal& c = GetParam();
    // Replaces the application that SetUp started, so the page has to be opened again. Only tab 7
    // exists afterwards, which is why the rows use 8 and 9 for closed tabs.
    start(wide_grant_config());
    view = open(7);
    EXPECT_EQ(refusal(c.command, Json::parse(c.args), c.caller), c.text);
}

// The row that lacks both "text" and "stop" is refused for "stop" only, so "text" may be left out.
// A site must be given exactly in its normal form: a path, capitals, another scheme or no scheme
// at all are refused, and "allow" being false does not skip that check.
INSTANTIATE_TEST_SUITE_P(
    Table, PageAskCommands,
    ::testing::Values(
        Refusal{"allow_certificate", R"({"id":7})", "page-1",
                "This command is available to browser controls only."},
        Refusal{"allow_certificate", R"({"id":8})", "shell", "That tab is closed."},
        Refusal{"allow_certificate", R"({"id":7})", "shell",
                "The last load did not fail for its certificate."},
        Refusal{"allow_certificate", R"({})", "shell", "Missing argument \"id\"."},
        Refusal{"answer_permission", R"({"id":7,"request":1,"allow":true})", "other",
                "This command is available to browser controls only."},
        Refusal{"answer_permission", R"({"id":7,"request":1,"allow":"yes"})", "shell",
                "Invalid argument \"allow\": expected true or false."},
        Refusal{"answer_permission", R"({"id":7,"request":9,"allow":true})", "shell",
                "That request is no longer waiting."},
        Refusal{"answer_dialog", R"({"id":7,"dialog":1,"accept":true,"stop":false})", "page-1",
                "This command is available to browser controls only."},
        Refusal{"answer_dialog", R"({"id":7,"dialog":1,"accept":true,"text":5,"stop":false})",
                "shell", "Invalid argument \"text\": expected a string or null."},
        Refusal{"answer_dialog", R"({"id":7,"dialog":1,"accept":true})", "shell",
                "Missing argument \"stop\"."},
        Refusal{"answer_dialog", R"({"id":9,"dialog":1,"accept":true,"stop":false})", "shell",
                "That tab is closed."},
        Refusal{"allow_popups", R"({"site":"https://example.com","allow":true})", "page-1",
                "This command is available to browser controls only."},
        Refusal{"allow_popups", R"({"allow":true})", "shell", "Missing argument \"site\"."},
        Refusal{"allow_popups", R"({"site":"https://example.com"})", "shell",
                "Missing argument \"allow\"."},
        Refusal{"allow_popups", R"({"site":"https://example.com/page","allow":true})", "shell",
                kNotASite},
        Refusal{"allow_popups", R"({"site":"HTTPS://Example.com","allow":true})", "shell",
                kNotASite},
        Refusal{"allow_popups", R"({"site":"file:///tmp","allow":true})", "shell", kNotASite},
        Refusal{"allow_popups", R"({"site":"example.com","allow":false})", "shell", kNotASite}));

TEST_F(PageAsks, AnAllowedCertificateIsTheViewsOwnFailure) {
    // Puts the fake view in the state that the table's row for tab 7 lacks, where the same command
    // is refused.
    view->set_certificate_failure(true);
    // The command names only the tab, not a host or a certificate. The view itself knows which
    // failure is meant, so the shell cannot allow a different one.
    EXPECT_EQ(refusal("allow_certificate", {{"id", 7}}), "");
    // The count shows that the command reached the view, and did so exactly once.
    EXPECT_EQ(view->allowed_certificates(), 1);
}

}  // namespace
}  // namespace host_test
