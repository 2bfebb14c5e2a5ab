// Drives the browser's command dispatch on the in-memory back end with arbitrary input: every
// line is one call (a command name and its JSON arguments, as a document would send them) or one
// report from a page view's hooks. Every call must answer, with a result or a non-empty refusal
// text, and no page view may ever hold anything but a web address.
//
// Line forms:
//   <command> <json>       a call from the shell's document; a leading '!' calls from "page-1",
//                          '?' from a document of another origin, '*' from an unknown web view
//   #<hook><id> <text>     hook n (navigation), w (new window), s/f (load started/finished),
//                          t (title) of the page view of tab <id>
//   %<identifier>          an accelerator press
//   $<menu> <entry>        a popup menu entry chosen
//   ^                      the shell document starts loading again

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser.h"
#include "framework/app.h"
#include "framework/args.h"
#include "framework/testing/fake_backend.h"
#include "host_config.h"
#include "url/url.h"

namespace {

using framework::Json;
using framework::testing::FakeBackend;
using framework::testing::FakeWebView;

constexpr std::size_t kMaxLines = 32;

framework::AppConfig fuzz_config() {
    framework::AppConfig config = host::app_config();
    // Admit one page view as well, so that the commands' own caller check is reached.
    for (auto& capability : config.capabilities) {
        capability.web_views.insert("page-1");
    }
    return config;
}

[[noreturn]] void finding() {
    std::abort();
}

bool holds_web_address(const std::string& text) {
    auto parsed = url::parse(text);
    return parsed && url::is_web_address(*parsed) && parsed->href() == text;
}

void check_page_views(framework::App& app) {
    for (const auto& label : app.labels()) {
        if (label == host::kShellLabel) {
            continue;
        }
        if (!label.starts_with("page-")) {
            finding();
        }
        auto* view = dynamic_cast<FakeWebView*>(app.web_view(label).get());
        if (!view) {
            finding();
        }
        for (const auto& address : view->history()) {
            if (!holds_web_address(address)) {
                finding();
            }
        }
    }
}

void check_answer(const std::string& command, const framework::Result<Json>& answer) {
    if (!answer.ok()) {
        if (answer.error().empty()) {
            finding();
        }
        return;
    }
    // What the back end would hand the document.
    (void)answer->dump(-1, ' ', false, Json::error_handler_t::replace);
    if (command == "page_state") {
        const Json& state = *answer;
        if (!state.is_object() || state.size() != 4 || !state["canGoBack"].is_boolean() ||
            !state["canGoForward"].is_boolean() || !state["loading"].is_null() ||
            !(state["url"].is_null() ||
              (state["url"].is_string() && holds_web_address(state["url"].get<std::string>())))) {
            finding();
        }
    } else if (command == "open_page" || command == "navigate_page" || command == "present_page" ||
               command == "close_page") {
        if (!answer->is_null()) {
            finding();
        }
    }
}

std::optional<std::uint32_t> read_id(std::string_view text) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

void run_hook(framework::App& app, std::string_view line) {
    // "#" hook id " " text
    if (line.size() < 2) {
        return;
    }
    char hook = line[1];
    auto space = line.find(' ');
    auto id = read_id(line.substr(2, space == std::string_view::npos ? line.npos : space - 2));
    std::string text(space == std::string_view::npos ? "" : line.substr(space + 1));
    if (!id) {
        return;
    }
    auto view = app.web_view("page-" + std::to_string(*id));
    auto* page = dynamic_cast<FakeWebView*>(view.get());
    if (!page) {
        return;
    }
    const auto& config = page->config();
    switch (hook) {
        case 'n': {
            // Only a web address may pass the filter.
            auto parsed = url::parse(text);
            if (config.navigation_filter(text) && !(parsed && url::is_web_address(*parsed))) {
                finding();
            }
            break;
        }
        case 'w':
            config.new_window(text);
            break;
        case 's':
            config.page_load(framework::LoadEvent::Started, text);
            break;
        case 'f':
            config.page_load(framework::LoadEvent::Finished, text);
            break;
        case 't':
            config.title_changed(text);
            break;
        default:
            break;
    }
}

void run_line(framework::App& app, FakeBackend& backend, std::string_view line) {
    if (line.empty()) {
        return;
    }
    switch (line[0]) {
        case '#':
            run_hook(app, line);
            return;
        case '%':
            backend.port(app).notify_accelerator(std::string(line.substr(1)));
            return;
        case '^':
            backend.port(app).notify_page_load(host::kShellLabel, framework::LoadEvent::Started);
            return;
        case '$': {
            auto space = line.find(' ');
            if (space == std::string_view::npos) {
                return;
            }
            auto menu = read_id(line.substr(1, space - 1));
            auto entry = read_id(line.substr(space + 1));
            if (menu && entry) {
                backend.port(app).notify_menu_choice(static_cast<int>(*menu),
                                                     static_cast<int>(*entry));
            }
            return;
        }
        default:
            break;
    }
    std::string caller = host::kShellLabel;
    bool from_app_origin = true;
    if (line[0] == '!') {
        caller = "page-1";
        line.remove_prefix(1);
    } else if (line[0] == '?') {
        from_app_origin = false;
        line.remove_prefix(1);
    } else if (line[0] == '*') {
        caller = "unknown";
        line.remove_prefix(1);
    }
    auto space = line.find(' ');
    std::string command(line.substr(0, space));
    std::string_view text = space == std::string_view::npos ? "{}" : line.substr(space + 1);
    // The back end reads calls as the bridge does, and refuses what that refuses.
    auto call = framework::args::read_call(command, text);
    if (!call) {
        return;
    }
    bool answered = false;
    std::optional<framework::Result<Json>> answer;
    backend.port(app).dispatch(caller, from_app_origin, command, std::move(call->args),
                               [&](framework::Result<Json> result) {
                                   // A second answer would reach a settled promise.
                                   if (answered) {
                                       finding();
                                   }
                                   answered = true;
                                   answer.emplace(std::move(result));
                               });
    if (!backend.pump_until([&] { return answered; })) {
        finding();
    }
    check_answer(command, *answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto owned = std::make_unique<FakeBackend>();
    FakeBackend& backend = *owned;
    // A popup that never closed would hold its call open.
    backend.popups_close_at_once = true;
    auto app = host::build_browser(std::move(owned), fuzz_config());
    if (!app->start()) {
        finding();
    }
    for (const char* event :
         {"browser:page", "browser:open", "browser:context", "browser:shortcut"}) {
        backend.port(*app).dispatch(host::kShellLabel, true, "event.listen", Json{{"event", event}},
                                    [](framework::Result<Json>) {});
    }
    std::size_t lines = 0;
    while (!input.empty() && lines++ < kMaxLines) {
        auto end = input.find('\n');
        run_line(*app, backend, input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        check_page_views(*app);
    }
    for (const auto& event : backend.events) {
        (void)event.payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return 0;
}
