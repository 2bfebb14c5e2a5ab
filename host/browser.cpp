#include "browser.h"

#include "launch_commands.h"
#include "page_commands.h"
#include "reload_cleanup.h"
#include "shortcut_router.h"
#include "snapshot_commands.h"

namespace host {

std::unique_ptr<framework::App> build_browser(std::unique_ptr<framework::Backend> backend,
                                              framework::AppConfig config,
                                              std::optional<std::string> launch_address) {
    framework::AppBuilder builder;
    builder.on_page_load(reload_cleanup);
    builder.on_activation(route_shortcut);
    framework::CommandHandler commands = page_commands();
    add_launch_commands(commands, std::move(launch_address));
    add_snapshot_commands(commands);
    builder.commands(std::move(commands));
    return builder.build(std::move(config), std::move(backend));
}

}  // namespace host
