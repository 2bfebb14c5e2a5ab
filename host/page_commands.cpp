#include "page_commands.h"

#include <cmath>
#include <future>
#include <string_view>

#include "download_commands.h"
#include "framework/args.h"
#include "host_config.h"
#include "link_menu.h"
#include "page_hooks.h"
#include "page_label.h"
#include "web_address.h"

namespace host {
namespace {

using framework::CommandResult;
using framework::fail;
using framework::Invocation;
using framework::Json;
using framework::Rect;
using framework::Status;
using framework::WebView;

constexpr double kMaxViewportValue = 32768;

constexpr const char* kTabClosed = "That tab is closed.";
constexpr const char* kMissingAddress = "Missing address.";
constexpr const char* kInvalidAddress = "Enter a valid HTTP or HTTPS address.";
constexpr const char* kInvalidZoom = "Invalid zoom.";
constexpr const char* kInvalidArea = "Invalid content area.";
constexpr const char* kChannelClosed = "channel closed";

CommandResult done(const Status& status) {
    if (!status) {
        return fail(status.error());
    }
    return Json(nullptr);
}

// Waits on a worker for an answer from the UI thread; a closure dropped unrun means the channel
// closed.
template <typename T>
framework::Result<T> await(std::future<framework::Result<T>> future) {
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fail(kChannelClosed);
    }
}

// Runs an operation on a page view, by label, on the UI thread. Gone by then, it fails like
// every other framework operation on a missing view.
CommandResult on_page(framework::App& app, const std::string& label,
                      std::function<Status(WebView&)> operation) {
    auto result = await(app.on_ui([&app, label, operation = std::move(operation)]() {
        auto view = app.web_view(label);
        if (!view) {
            return framework::Result<Json>(
                fail("There is no web view labelled \"" + label + "\"."));
        }
        return done(operation(*view));
    }));
    return result;
}

struct History {
    bool can_go_back;
    bool can_go_forward;
};

// The engine's history operations; the answer carries the history state afterwards.
framework::Result<History> engine_operation(framework::App& app, const std::string& label,
                                            Status (WebView::*action)()) {
    return await(app.on_web_view(label, [action](WebView& view) -> framework::Result<History> {
        if (auto status = (view.*action)(); !status) {
            return fail(status.error());
        }
        return History{view.can_go_back(), view.can_go_forward()};
    }));
}

bool valid_viewport_value(double value) {
    return std::isfinite(value) && value >= 0 && value <= kMaxViewportValue;
}

CommandResult open_page(const Invocation& call, const std::shared_ptr<Downloads>& downloads,
                        const std::shared_ptr<PopupBudget>& popups) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto text = framework::args::read_string(call.args, "url");
    if (!text)
        return fail(text.error());
    if (call.caller != kShellLabel)
        return fail(kNotShell);
    auto address = web_address(*text);
    if (!address)
        return fail(kInvalidAddress);

    framework::App& app = call.app;
    std::string window = call.caller;
    std::uint32_t tab = *id;
    std::string url = *address;
    return await(app.on_ui([&app, window, tab, url, downloads, popups]() -> CommandResult {
        framework::WebViewConfig config;
        config.label = page_label(tab);
        config.url = url;
        install_page_hooks(app, tab, config, popups);
        install_download_hook(tab, config, downloads);
        install_link_menu(app, tab, config);
        auto view = app.add_child_web_view(window, std::move(config), Rect{0, 0, 1, 1});
        if (!view) {
            return fail(view.error());
        }
        // A page view stays hidden until the shell presents it.
        return done((*view)->hide());
    }));
}

CommandResult navigate_page(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto action = framework::args::read_choice(
        call.args, "action", {"load", "back", "forward", "reload", "stop", "print", "zoom"});
    if (!action)
        return fail(action.error());
    auto url = framework::args::read_optional_string(call.args, "url");
    if (!url)
        return fail(url.error());
    auto zoom = framework::args::read_optional_number(call.args, "zoom");
    if (!zoom)
        return fail(zoom.error());
    if (call.caller != kShellLabel)
        return fail(kNotShell);

    framework::App& app = call.app;
    std::string label = page_label(*id);
    if (!app.has_web_view(label))
        return fail(kTabClosed);

    const std::string& name = *action;
    if (name == "load") {
        if (!*url)
            return fail(kMissingAddress);
        auto address = web_address(**url);
        if (!address)
            return fail(kInvalidAddress);
        return on_page(app, label,
                       [address = *address](WebView& view) { return view.navigate(address); });
    }
    if (name == "back" || name == "forward" || name == "stop") {
        auto operation = name == "back"      ? &WebView::go_back
                         : name == "forward" ? &WebView::go_forward
                                             : &WebView::stop;
        auto history = engine_operation(app, label, operation);
        if (!history)
            return fail(history.error());
        return Json(nullptr);
    }
    if (name == "reload") {
        return on_page(app, label, [](WebView& view) { return view.reload(); });
    }
    if (name == "print") {
        return on_page(app, label, [](WebView& view) { return view.print(); });
    }
    // zoom
    if (!*zoom || std::isnan(**zoom) || **zoom < 0.5 || **zoom > 2.0)
        return fail(kInvalidZoom);
    double factor = **zoom;
    return on_page(app, label, [factor](WebView& view) { return view.set_zoom(factor); });
}

CommandResult page_state(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    if (call.caller != kShellLabel)
        return fail(kNotShell);

    framework::App& app = call.app;
    std::string label = page_label(*id);
    if (!app.has_web_view(label))
        return fail(kTabClosed);

    struct State {
        History history;
        std::optional<std::string> url;
    };
    auto state = await(app.on_web_view(label, [](WebView& view) -> framework::Result<State> {
        State state{{view.can_go_back(), view.can_go_forward()}, std::nullopt};
        if (auto current = view.url()) {
            state.url = web_address(*current);
        }
        return state;
    }));
    if (!state)
        return fail(state.error());

    Json record = Json::object();
    record["canGoBack"] = state->history.can_go_back;
    record["canGoForward"] = state->history.can_go_forward;
    record["loading"] = nullptr;
    record["url"] = state->url ? Json(*state->url) : Json(nullptr);
    return record;
}

CommandResult present_page(const Invocation& call) {
    auto id = framework::args::read_optional_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto viewport = framework::args::read_rect(call.args, "viewport");
    if (!viewport)
        return fail(viewport.error());
    if (call.caller != kShellLabel)
        return fail(kNotShell);
    const Rect& area = *viewport;
    if (!valid_viewport_value(area.x) || !valid_viewport_value(area.y) ||
        !valid_viewport_value(area.width) || !valid_viewport_value(area.height)) {
        return fail(kInvalidArea);
    }

    framework::App& app = call.app;
    std::optional<std::string> target;
    if (*id) {
        target = page_label(**id);
        if (!app.has_web_view(*target))
            return fail(kTabClosed);
    }
    return await(app.on_ui([&app, target, area]() -> CommandResult {
        // Hide the others first and never the target, so a repeated call keeps it visible.
        for (const auto& label : app.labels()) {
            if (!is_page_label(label) || label == target)
                continue;
            if (auto view = app.web_view(label)) {
                if (auto status = view->hide(); !status)
                    return fail(status.error());
            }
        }
        if (!target)
            return Json(nullptr);
        auto view = app.web_view(*target);
        if (!view)
            return fail(kTabClosed);
        Rect bounds{area.x, area.y, std::max(area.width, 1.0), std::max(area.height, 1.0)};
        if (auto status = view->set_bounds(bounds); !status)
            return fail(status.error());
        return done(view->show());
    }));
}

CommandResult close_page(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    if (call.caller != kShellLabel)
        return fail(kNotShell);
    std::string label = page_label(*id);
    if (!call.app.has_web_view(label))
        return fail(kTabClosed);
    return done(call.app.close_web_view(label));
}

}  // namespace

framework::CommandHandler page_commands(std::shared_ptr<Downloads> downloads) {
    using framework::Execution;
    framework::CommandHandler handler;
    auto popups = std::make_shared<PopupBudget>();
    handler
        .add("open_page", Execution::Pooled,
             [downloads, popups](const Invocation& call) {
                 return open_page(call, downloads, popups);
             })
        .add("navigate_page", Execution::Pooled, navigate_page)
        .add("page_state", Execution::Pooled, page_state)
        .add("present_page", Execution::Pooled, present_page)
        .add("close_page", Execution::Immediate, close_page);
    return handler;
}

}  // namespace host
