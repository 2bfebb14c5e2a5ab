/*
 * Gathers the command handlers into one set, hands it with two listeners to a builder, and builds
 * the app from that. The download state is created first, since the page and download commands
 * share it, and attached last, since it needs the finished app.
 */
#include "browser.h"

#include "download_commands.h"
#include "find_commands.h"
#include "focus_commands.h"
#include "icon_commands.h"
#include "launch_commands.h"
#include "page_asks.h"
#include "page_commands.h"
#include "popup_commands.h"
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
    auto downloads = std::make_shared<Downloads>();
    framework::CommandHandler commands = page_commands(downloads);
    commands.add_all(download_commands(downloads));
    add_launch_commands(commands, std::move(launch_address));
    add_snapshot_commands(commands);
    add_focus_commands(commands);
    add_find_commands(commands);
    add_icon_commands(commands);
    add_page_ask_commands(commands);
    add_popup_commands(commands);
    builder.commands(std::move(commands));
    auto app = builder.build(std::move(config), std::move(backend));
    // The app exists only from here on, while the handlers already hold this same object.
    downloads->attach(*app);
    return app;
}

}  // namespace host
