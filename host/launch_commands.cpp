#include "launch_commands.h"

#include <memory>

#include "framework/app.h"
#include "framework/backend.h"
#include "host_config.h"

namespace host {

void add_launch_commands(framework::CommandHandler& handler, std::optional<std::string> address) {
    // Asked on the UI thread only, so the one answer needs no lock.
    auto left = std::make_shared<std::optional<std::string>>(std::move(address));
    handler.add("take_launch_address", framework::Execution::Immediate,
                [left](const framework::Invocation& call) -> framework::CommandResult {
                    if (call.caller != kShellLabel) {
                        return framework::fail(kNotShell);
                    }
                    // A chrome loaded again after its process ended finds it in its stored tabs.
                    auto taken = std::exchange(*left, std::nullopt);
                    return taken ? framework::Json(*taken) : framework::Json(nullptr);
                });
    handler.add("first_window", framework::Execution::Immediate,
                [](const framework::Invocation& call) -> framework::CommandResult {
                    if (call.caller != kShellLabel) {
                        return framework::fail(kNotShell);
                    }
                    return framework::Json(call.app.backend().first_in_profile());
                });
}

}  // namespace host
