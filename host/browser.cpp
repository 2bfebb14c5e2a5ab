#include "browser.h"

#include "page_commands.h"
#include "reload_cleanup.h"
#include "shortcut_router.h"

namespace host {

std::unique_ptr<framework::App> build_browser(std::unique_ptr<framework::Backend> backend,
                                              framework::AppConfig config) {
    framework::AppBuilder builder;
    builder.on_page_load(reload_cleanup);
    builder.on_activation(route_shortcut);
    builder.commands(page_commands());
    return builder.build(std::move(config), std::move(backend));
}

}  // namespace host
