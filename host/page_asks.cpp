/*
 * Connects a page view's load reports, permission requests and script dialogs with the shell,
 * which shows them to the user. Hooks put on the view's configuration turn each into an event. For
 * a permission or a dialog, the engine's answer callback is first stored under a number in the
 * tab's PendingAsks, and the event carries that number. The shell's answering command brings the
 * number back, and the callback is taken out and called. When the shell is not listening, the hook
 * answers by itself.
 */
#include "page_asks.h"

#include <string>
#include <vector>

#include "ask_registry.h"
#include "framework/args.h"
#include "host_config.h"
#include "page_label.h"
#include "page_operation.h"
#include "url/url.h"
#include "web_address.h"

namespace host {
namespace {

using framework::CommandResult;
using framework::fail;
using framework::Invocation;
using framework::Json;

constexpr const char* kNotWaiting = "That request is no longer waiting.";
constexpr const char* kDialogGone = "That dialog is no longer open.";

// Other leaves the switch for the shared return, and so does a value outside the enumeration.
// There is no default label, so a compiler can warn when a new kind has no case.
const char* reason_name(framework::LoadFailureKind kind) {
    switch (kind) {
        case framework::LoadFailureKind::Refused:
            return "refused";
        case framework::LoadFailureKind::UnknownHost:
            return "unknown-host";
        case framework::LoadFailureKind::TimedOut:
            return "timed-out";
        case framework::LoadFailureKind::Certificate:
            return "certificate";
        case framework::LoadFailureKind::Network:
            return "network";
        case framework::LoadFailureKind::Other:
            break;
    }
    return "other";
}

// Turns the bit set into names in table order, whatever order the bits were set in: kExpired |
// kWrongHost gives ["wrong-host", "expired"]. No bits give an empty array, and a bit missing from
// the table is left out.
Json problem_names(unsigned problems) {
    static const std::pair<unsigned, const char*> names[] = {
        {framework::kUntrustedIssuer, "untrusted-issuer"},
        {framework::kWrongHost, "wrong-host"},
        {framework::kNotYetValid, "not-yet-valid"},
        {framework::kExpired, "expired"},
        {framework::kRevoked, "revoked"},
        {framework::kInsecureAlgorithm, "insecure"},
        {framework::kOtherProblem, "other"},
    };
    Json list = Json::array();
    for (const auto& [bit, name] : names) {
        if (problems & bit) {
            list.push_back(name);
        }
    }
    return list;
}

const char* permission_name(framework::Permission permission) {
    using framework::Permission;
    switch (permission) {
        case Permission::Geolocation:
            return "geolocation";
        case Permission::Notifications:
            return "notifications";
        case Permission::Camera:
            return "camera";
        case Permission::Microphone:
            return "microphone";
        case Permission::CameraAndMicrophone:
            return "camera-and-microphone";
        case Permission::ScreenSharing:
            return "screen";
        case Permission::Clipboard:
            return "clipboard";
        case Permission::PointerLock:
            return "pointer-lock";
        case Permission::MediaDevices:
            return "media-devices";
        case Permission::ProtectedMedia:
            return "protected-media";
        case Permission::StorageAccess:
            return "storage-access";
        case Permission::Other:
            break;
    }
    return "other";
}

const char* dialog_name(framework::DialogKind kind) {
    switch (kind) {
        case framework::DialogKind::Confirm:
            return "confirm";
        case framework::DialogKind::Prompt:
            return "prompt";
        case framework::DialogKind::BeforeUnload:
            return "beforeunload";
        case framework::DialogKind::Alert:
            break;
    }
    return "alert";
}

// The site a permission is kept for: scheme, host and port, as the address's origin.
std::optional<std::string> site_of(const std::string& address) {
    auto parsed = url::parse(address);
    if (!parsed || !url::is_web_address(*parsed)) {
        return std::nullopt;
    }
    return parsed->protocol() + "//" + parsed->host_with_port();
}

void install_load_reports(framework::App& app, std::uint32_t id, framework::WebViewConfig& config,
                          std::shared_ptr<PendingAsks> asks) {
    // The hooks outlive this call, so they capture a pointer to the application and not the
    // reference parameter; the application must outlive them.
    framework::App* application = &app;
    config.load_failed = [application, id](const framework::LoadFailure& failure) {
        Json event = Json::object();
        event["id"] = id;
        // A failure is reported even when its address is not a web address; the event then carries
        // null for the url.
        auto address = web_address(failure.url);
        event["url"] = address ? Json(*address) : Json(nullptr);
        event["reason"] = reason_name(failure.kind);
        event["message"] = failure.message;
        // Null means the failure had nothing to do with a certificate, which the shell can tell
        // from a list of problems that happens to be empty.
        event["certificate"] = failure.kind == framework::LoadFailureKind::Certificate
                                   ? problem_names(failure.certificate_problems)
                                   : Json(nullptr);
        application->emit_to(kShellLabel, "browser:load-failed", std::move(event));
    };
    config.load_committed = [application, id, asks](const framework::LoadCommit& commit) {
        // A new document has not yet shown the dialogs the user stopped.
        asks->dialogs_stopped = false;
        // Unlike a failure, a commit of anything but a web address is not reported, though it has
        // already lifted the stop on dialogs above.
        auto address = web_address(commit.url);
        if (!address) {
            return;
        }
        Json event = Json::object();
        event["id"] = id;
        event["url"] = *address;
        // Encryption is looked at first: an unencrypted load is "none" whatever its problem bits
        // say, and an encrypted one is "secure" only with no bit set.
        event["security"] = !commit.encrypted                  ? "none"
                            : commit.certificate_problems == 0 ? "secure"
                                                               : "certificate-error";
        event["problems"] = problem_names(commit.certificate_problems);
        event["formData"] = commit.form_submission;
        application->emit_to(kShellLabel, "browser:committed", std::move(event));
    };
}

// Holds the asks weakly, as the dialog hook does; the strong reference among the view's hooks is
// the one in load_committed. Once the asks are gone, a request is refused.
void install_permission_hook(framework::App& app, std::uint32_t id,
                             framework::WebViewConfig& config, std::weak_ptr<PendingAsks> held) {
    framework::App* application = &app;
    config.permission_requested = [application, id, held](framework::PermissionRequest request) {
        auto asks = held.lock();
        auto site = site_of(request.url);
        // Nothing is granted unless the shell is there to ask the user.
        if (!asks || !site || !application->listens(kShellLabel, "browser:permission")) {
            request.answer(false);
            return;
        }
        // Stored before the event goes out, so that an answer naming this number finds its
        // callback. Only the callback is moved from the request; its permission is still read
        // below.
        std::uint32_t number = asks->take_number();
        asks->permissions[number] = std::move(request.answer);
        Json event = Json::object();
        event["id"] = id;
        event["request"] = number;
        event["permission"] = permission_name(request.permission);
        event["site"] = *site;
        application->emit_to(kShellLabel, "browser:permission", std::move(event));
    };
}

// Passes a script's dialog to the shell, or answers it at once when the shell cannot show it or
// the user has stopped this document's dialogs. An answer given here accepts a beforeunload
// dialog, so that the page can be left, and declines the other kinds with empty text.
void install_dialog_hook(framework::App& app, std::uint32_t id, framework::WebViewConfig& config,
                         std::weak_ptr<PendingAsks> held) {
    framework::App* application = &app;
    config.script_dialog = [application, id, held](framework::ScriptDialog dialog) {
        auto asks = held.lock();
        if (!asks || !application->listens(kShellLabel, "browser:dialog")) {
            // Without the shell's dialogs nobody could answer; leaving never waits on one.
            dialog.answer(dialog.kind == framework::DialogKind::BeforeUnload, {});
            return;
        }
        if (asks->dialogs_stopped) {
            dialog.answer(dialog.kind == framework::DialogKind::BeforeUnload, {});
            return;
        }
        std::uint32_t number = asks->take_number();
        asks->dialogs[number] = std::move(dialog.answer);
        Json event = Json::object();
        event["id"] = id;
        event["dialog"] = number;
        event["kind"] = dialog_name(dialog.kind);
        event["message"] = dialog.message;
        // Null for the kinds without a text field, so that a prompt whose default is empty still
        // differs from them.
        event["defaultText"] = dialog.kind == framework::DialogKind::Prompt
                                   ? Json(dialog.default_text)
                                   : Json(nullptr);
        application->emit_to(kShellLabel, "browser:dialog", std::move(event));
    };
}

// The asks of the page view of the calling shell's tab, once the caller is checked.
framework::Result<std::shared_ptr<PendingAsks>> asks_of(const Invocation& call, std::uint32_t id) {
    auto page = chrome_page(call, id);
    if (!page)
        return fail(page.error());
    // The registry is keyed by the view's label, the same one install_page_asks opened the asks
    // under. A tab whose asks are gone is reported as closed.
    auto asks = AskRegistry::find(*page);
    if (!asks)
        return fail(kTabClosed);
    return asks;
}

// Lets the page's view accept the certificate that made its load fail. A view with no such failure
// to allow passes its own error back to the shell.
CommandResult allow_certificate(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto page = chrome_page(call, *id);
    if (!page)
        return fail(page.error());
    auto view = call.app.web_view(*page);
    if (!view)
        return fail(kTabClosed);
    // Only the certificate the view itself was refused: the shell names no certificate or host.
    if (auto status = view->allow_failed_certificate(); !status)
        return fail(status.error());
    return Json(nullptr);
}

// Gives the engine the user's decision on one permission request. All arguments are read before
// the tab's asks are looked up, so a malformed call leaves the request waiting.
CommandResult answer_permission(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto request = framework::args::read_u32(call.args, "request");
    if (!request)
        return fail(request.error());
    auto allow = framework::args::read_bool(call.args, "allow");
    if (!allow)
        return fail(allow.error());
    auto asks = asks_of(call, *id);
    if (!asks)
        return fail(asks.error());
    auto& waiting = (*asks)->permissions;
    auto it = waiting.find(*request);
    if (it == waiting.end())
        return fail(kNotWaiting);
    // Taken out of the map before it is called, so each request is answered once: a second command
    // with the same number gets kNotWaiting. It also keeps the iterator out of use should the
    // answer lead to another request.
    auto answer = std::move(it->second);
    waiting.erase(it);
    answer(*allow);
    return Json(nullptr);
}

// Answers one open dialog and, when stop is true, silences the later ones of the same document.
// The number is looked up among the dialogs only, apart from the permission requests.
CommandResult answer_dialog(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto dialog = framework::args::read_u32(call.args, "dialog");
    if (!dialog)
        return fail(dialog.error());
    auto accept = framework::args::read_bool(call.args, "accept");
    if (!accept)
        return fail(accept.error());
    auto text = framework::args::read_optional_string(call.args, "text");
    if (!text)
        return fail(text.error());
    auto stop = framework::args::read_bool(call.args, "stop");
    if (!stop)
        return fail(stop.error());
    auto asks = asks_of(call, *id);
    if (!asks)
        return fail(asks.error());
    auto& open = (*asks)->dialogs;
    auto it = open.find(*dialog);
    if (it == open.end())
        return fail(kDialogGone);
    auto answer = std::move(it->second);
    open.erase(it);
    // Set before the answer is given, because the answer lets the script go on and its next dialog
    // must already meet the stop. The next committed load clears it.
    if (*stop) {
        (*asks)->dialogs_stopped = true;
    }
    // A call without text answers with an empty string, as for a confirm, which has none to give.
    answer(*accept, text->value_or(""));
    return Json(nullptr);
}

}  // namespace

void install_page_asks(framework::App& app, std::uint32_t id, framework::WebViewConfig& config) {
    // Opened under the view's label, so config.label must be set before this call; asks_of finds
    // the same object by that label later.
    auto asks = AskRegistry::open(config.label);
    // The load reports keep the asks alive for as long as the view has its hooks.
    install_load_reports(app, id, config, asks);
    install_permission_hook(app, id, config, asks);
    install_dialog_hook(app, id, config, asks);
}

void add_page_ask_commands(framework::CommandHandler& handler) {
    using framework::Execution;
    // These run as Immediate because they read and change the maps the hooks fill, and nothing
    // here takes a lock.
    handler.add("allow_certificate", Execution::Immediate, allow_certificate)
        .add("answer_permission", Execution::Immediate, answer_permission)
        .add("answer_dialog", Execution::Immediate, answer_dialog);
}

}  // namespace host
