#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "framework/app.h"
#include "framework/commands.h"
#include "host_config.h"
#include "page_label.h"

namespace host {

// The page view a command from the chrome names by its tab's id, or why the command is refused:
// only the chrome may ask, and only about a tab that has a page.
inline framework::Result<std::string> chrome_page(const framework::Invocation& call,
                                                  std::uint32_t id) {
    if (call.caller != kShellLabel)
        return framework::fail(kNotShell);
    std::string label = page_label(id);
    if (!call.app.has_web_view(label))
        return framework::fail(kTabClosed);
    return label;
}

// Runs an operation on a page view, by label, on the UI thread, from a pooled command. Gone by
// then, it fails like every other framework operation on a missing view; a task dropped unrun
// means the channel closed.
inline framework::CommandResult run_on_page(
    framework::App& app, const std::string& label,
    std::function<framework::Status(framework::WebView&)> operation) {
    auto future =
        app.on_ui([&app, label, operation = std::move(operation)]() -> framework::CommandResult {
            auto view = app.web_view(label);
            if (!view) {
                return framework::fail("There is no web view labelled \"" + label + "\".");
            }
            if (auto status = operation(*view); !status) {
                return framework::fail(status.error());
            }
            return framework::Json(nullptr);
        });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return framework::fail("channel closed");
    }
}

}  // namespace host
