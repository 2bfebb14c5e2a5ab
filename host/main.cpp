// Tavrolin Browser: one window whose chrome is the embedded shell document, with every tab's page
// in a web view of its own laid over it. Its one argument is a web address to open; it reads no
// setting of its own.
#include <iostream>
#include <span>

#include "browser.h"
#include "command_line.h"
#include "framework/platform.h"
#include "host_config.h"

namespace {

constexpr int kCannotRun = 101;

int cannot_run(const std::string& reason) {
    std::cerr << "could not run Tavrolin Browser: " << reason << std::endl;
    return kCannotRun;
}

}  // namespace

int main(int argc, char** argv) {
    auto line =
        host::read_command_line(std::span<const char* const>(argv, static_cast<std::size_t>(argc))
                                    .subspan(argc > 0 ? 1 : 0));
    if (line.ignored_some) {
        std::cerr << host::kIgnoredArguments << std::endl;
    }
    framework::AppConfig config = host::app_config();
    // The address is the first page asked for, as soon as the chrome has started: the view kept
    // for it starts its web process beside the chrome's instead of after it.
    config.spare_child.with_window = line.address.has_value();
    auto backend = framework::make_platform_backend(config);
    if (!backend) {
        return cannot_run(backend.error());
    }
    auto app = host::build_browser(std::move(*backend), std::move(config), std::move(line.address));
    if (auto started = app->start(); !started) {
        return cannot_run(started.error());
    }
    return app->run();
}
