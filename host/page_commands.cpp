/*
 * Turns the shell's requests into work on the page views of tabs, which it finds by label. The
 * deferred commands go through one path: a wrapper gives each an answer callback, the command
 * checks its arguments during the dispatch, and the real work is queued for the event loop.
 * Because a view can go away between the check and the work, queued work holds the label and looks
 * the view up again. Opening a page fills in a configuration with the page hooks before the view
 * exists; presenting it later gives it real bounds and makes it visible.
 */
#include "page_commands.h"

#include <cmath>
#include <string_view>

#include "download_commands.h"
#include "framework/args.h"
#include "host_config.h"
#include "link_menu.h"
#include "page_asks.h"
#include "page_hooks.h"
#include "page_label.h"
#include "page_operation.h"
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

// The largest value accepted for each of the four viewport numbers, itself included: 32768 passes,
// 32768.5 does not.
constexpr double kMaxViewportValue = 32768;

constexpr const char* kMissingAddress = "Missing address.";
constexpr const char* kInvalidAddress = "Enter a valid HTTP or HTTPS address.";
constexpr const char* kInvalidZoom = "Invalid zoom.";
constexpr const char* kInvalidArea = "Invalid content area.";
constexpr const char* kChannelClosed = "channel closed";

// A success carries no data, so it becomes JSON null; a failure keeps the framework's own error
// text.
CommandResult done(const Status& status) {
    if (!status) {
        return fail(status.error());
    }
    return Json(nullptr);
}

// The commands start inside the dispatch, on the UI thread, check their arguments there and
// run their work from the event loop, as they did when the pool waited for the UI thread: a
// view gone by then fails the same way, and every answer, a refusal too, comes from the event
// loop.
using Answer = std::function<void(CommandResult)>;

framework::DeferredFn on_ui(std::function<void(const Invocation&, Answer)> command) {
    return [command = std::move(command)](const Invocation& call, framework::Reply reply) {
        framework::App& app = call.app;
        // Shared because the answer can outlive this call: queued work holds a copy and must see
        // the flag turn false once the command has returned.
        auto dispatching = std::make_shared<bool>(true);
        Answer answer = [&app, reply = std::move(reply), dispatching](CommandResult result) {
            if (!*dispatching) {
                reply(std::move(result));
                return;
            }
            // An answer given while the command is still running, such as a refused argument,
            // takes one trip through the event loop. An answer from queued work finds the flag
            // false and replies at once, without a second trip.
            app.later_on_ui([reply, result = std::move(result)] { reply(result); });
        };
        command(call, answer);
        *dispatching = false;
    };
}

// Runs work on the UI thread from the event loop and answers with its result.
void later(framework::App& app, Answer answer, std::function<CommandResult()> work) {
    app.later_on_ui([answer = std::move(answer), work = std::move(work)] { answer(work()); });
}

// Runs an operation on a page view, by label, from the event loop. Gone by then, it fails like
// every other framework operation on a missing view.
void on_page(framework::App& app, const std::string& label, Answer answer,
             std::function<Status(WebView&)> operation) {
    // The label is captured by value since the caller's string may be gone when this runs; app is
    // held by reference and must outlive the queue.
    later(app, std::move(answer), [&app, label, operation = std::move(operation)]() {
        auto view = app.web_view(label);
        if (!view) {
            return CommandResult(fail("There is no web view labelled \"" + label + "\"."));
        }
        return done(operation(*view));
    });
}

// Runs an engine read or operation on a page view from the event loop; a view gone by then
// drops it, which fails as a closed channel.
void on_engine(framework::App& app, const std::string& label, Answer answer,
               std::function<CommandResult(WebView&)> work) {
    // Differs from on_page in the error for a missing view, and in that work builds its own
    // result, so it can return data and not just success.
    later(app, std::move(answer), [&app, label, work = std::move(work)]() {
        auto view = app.web_view(label);
        return view ? work(*view) : CommandResult(fail(kChannelClosed));
    });
}

// Zero is allowed, for a collapsed area. Infinity and NaN are refused, so neither reaches the
// view's bounds.
bool valid_viewport_value(double value) {
    return std::isfinite(value) && value >= 0 && value <= kMaxViewportValue;
}

// The arguments are read before the caller is checked, and the address is judged last, so a call
// with several faults reports the first in that order.
void open_page(const Invocation& call, Answer answer, const std::shared_ptr<Downloads>& downloads,
               const std::shared_ptr<PopupBudget>& popups) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return answer(fail(id.error()));
    auto text = framework::args::read_string(call.args, "url");
    if (!text)
        return answer(fail(text.error()));
    if (call.caller != kShellLabel)
        return answer(fail(kNotShell));
    auto address = web_address(*text);
    if (!address)
        return answer(fail(kInvalidAddress));

    framework::App& app = call.app;
    std::string window = call.caller;
    std::uint32_t tab = *id;
    std::string url = *address;
    later(app, std::move(answer), [&app, window, tab, url, downloads, popups]() -> CommandResult {
        framework::WebViewConfig config;
        config.label = page_label(tab);
        // The hooks find their view by this same label, so tab 7 must be "page-7" in both places.
        config.url = url;
        // Every hook has to be in place before add_child_web_view, which takes the configuration
        // over.
        install_page_hooks(app, tab, config, popups);
        install_download_hook(tab, config, downloads);
        install_link_menu(app, tab, config);
        install_page_asks(app, tab, config);
        // One by one is only a placeholder size; present_page sets the real bounds.
        auto view = app.add_child_web_view(window, std::move(config), Rect{0, 0, 1, 1});
        if (!view) {
            return fail(view.error());
        }
        // A page view stays hidden until the shell presents it.
        return done((*view)->hide());
    });
}

// All arguments are read whatever the action, so a zoom of the wrong type fails even a reload. A
// missing url or zoom matters only to the action that uses it.
void navigate_page(const Invocation& call, Answer answer) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return answer(fail(id.error()));
    auto action = framework::args::read_choice(
        call.args, "action", {"load", "back", "forward", "reload", "stop", "print", "zoom"});
    if (!action)
        return answer(fail(action.error()));
    auto url = framework::args::read_optional_string(call.args, "url");
    if (!url)
        return answer(fail(url.error()));
    auto zoom = framework::args::read_optional_number(call.args, "zoom");
    if (!zoom)
        return answer(fail(zoom.error()));
    auto page = chrome_page(call, *id);
    if (!page)
        return answer(fail(page.error()));
    framework::App& app = call.app;
    const std::string& label = *page;

    const std::string& name = *action;
    if (name == "load") {
        // *url tells whether the argument was given and **url is its text, which gives the two
        // cases separate errors.
        if (!*url)
            return answer(fail(kMissingAddress));
        auto address = web_address(**url);
        if (!address)
            return answer(fail(kInvalidAddress));
        return on_page(app, label, std::move(answer),
                       [address = *address](WebView& view) { return view.navigate(address); });
    }
    if (name == "back" || name == "forward" || name == "stop") {
        auto operation = name == "back"      ? &WebView::go_back
                         : name == "forward" ? &WebView::go_forward
                                             : &WebView::stop;
        // These three go through on_engine, so a view gone by now answers "channel closed", where
        // load, reload, print and zoom name the missing label.
        return on_engine(app, label, std::move(answer),
                         [operation](WebView& view) -> CommandResult {
                             if (auto status = (view.*operation)(); !status) {
                                 return fail(status.error());
                             }
                             return Json(nullptr);
                         });
    }
    if (name == "reload") {
        return on_page(app, label, std::move(answer), [](WebView& view) { return view.reload(); });
    }
    if (name == "print") {
        return on_page(app, label, std::move(answer), [](WebView& view) { return view.print(); });
    }
    // zoom
    if (!*zoom || std::isnan(**zoom) || **zoom < 0.5 || **zoom > 2.0)
        return answer(fail(kInvalidZoom));
    // Both limits are included: 0.5 and 2.0 pass, 2.01 fails. NaN needs its own test because it
    // compares false with either limit.
    double factor = **zoom;
    on_page(app, label, std::move(answer),
            [factor](WebView& view) { return view.set_zoom(factor); });
}

void page_state(const Invocation& call, Answer answer) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return answer(fail(id.error()));
    auto page = chrome_page(call, *id);
    if (!page)
        return answer(fail(page.error()));
    framework::App& app = call.app;
    const std::string& label = *page;

    on_engine(app, label, std::move(answer), [](WebView& view) -> CommandResult {
        std::optional<std::string> url;
        // The url stays null when the view has none or when its address is not a web address, so
        // the shell is not given internal addresses.
        if (auto current = view.url()) {
            url = web_address(*current);
        }
        Json record = Json::object();
        record["canGoBack"] = view.can_go_back();
        record["canGoForward"] = view.can_go_forward();
        // Not known here; the browser:page events report when a load starts and ends.
        record["loading"] = nullptr;
        record["url"] = url ? Json(*url) : Json(nullptr);
        return record;
    });
}

// Shows one tab's page in the given area, or, without an id, hides every page view. The viewport
// is required and checked in both cases.
void present_page(const Invocation& call, Answer answer) {
    auto id = framework::args::read_optional_u32(call.args, "id");
    if (!id)
        return answer(fail(id.error()));
    auto viewport = framework::args::read_rect(call.args, "viewport");
    if (!viewport)
        return answer(fail(viewport.error()));
    if (call.caller != kShellLabel)
        return answer(fail(kNotShell));
    const Rect& area = *viewport;
    if (!valid_viewport_value(area.x) || !valid_viewport_value(area.y) ||
        !valid_viewport_value(area.width) || !valid_viewport_value(area.height)) {
        return answer(fail(kInvalidArea));
    }

    framework::App& app = call.app;
    std::optional<std::string> target;
    if (*id) {
        target = page_label(**id);
        // An early refusal that leaves the visible page alone; the queued work checks again, but
        // only after hiding the others.
        if (!app.has_web_view(*target))
            return answer(fail(kTabClosed));
    }
    later(app, std::move(answer), [&app, target, area]() -> CommandResult {
        // Hide the others first and never the target, so a repeated call keeps it visible.
        for (const auto& label : app.labels()) {
            // An empty target equals no label, so without an id nothing is skipped here except
            // views that are not pages.
            if (!is_page_label(label) || label == target)
                continue;
            if (auto view = app.web_view(label)) {
                // The first failure ends the command: views hidden so far stay hidden and the
                // target is not shown.
                if (auto status = view->hide(); !status)
                    return fail(status.error());
            }
        }
        if (!target)
            return Json(nullptr);
        auto view = app.web_view(*target);
        if (!view)
            return fail(kTabClosed);
        // A width or height below 1 is raised to 1, so 10, 80, 0, 600 becomes a strip 1 wide and
        // 600 high.
        Rect bounds{area.x, area.y, std::max(area.width, 1.0), std::max(area.height, 1.0)};
        // Bounds come before show, so a new page does not appear first at its placeholder size.
        if (auto status = view->set_bounds(bounds); !status)
            return fail(status.error());
        return done(view->show());
    });
}

// Runs and answers within the dispatch, unlike the others. Work still queued for the view finds it
// by label, so once the view is gone that work fails with an error.
CommandResult close_page(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto page = chrome_page(call, *id);
    if (!page)
        return fail(page.error());
    return done(call.app.close_web_view(*page));
}

}  // namespace

framework::CommandHandler page_commands(std::shared_ptr<Downloads> downloads) {
    using framework::Execution;
    framework::CommandHandler handler;
    // One budget for all pages opened through this handler: 20 new tabs a minute together, not for
    // each tab. The hooks of each page share its ownership.
    auto popups = std::make_shared<PopupBudget>();
    handler
        .add_deferred("open_page",
                      on_ui([downloads, popups](const Invocation& call, Answer answer) {
                          open_page(call, std::move(answer), downloads, popups);
                      }))
        .add_deferred("navigate_page", on_ui(navigate_page))
        .add_deferred("page_state", on_ui(page_state))
        .add_deferred("present_page", on_ui(present_page))
        .add("close_page", Execution::Immediate, close_page);
    return handler;
}

}  // namespace host
