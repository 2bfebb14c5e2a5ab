// Tavrolin Browser: one window whose chrome is the embedded shell document, with every tab's page
// in a web view of its own laid over it. The program reads no argument or setting of its own.
#include <iostream>

#include "browser.h"
#include "framework/platform.h"
#include "host_config.h"

namespace {

constexpr int kCannotRun = 101;

int cannot_run(const std::string& reason) {
    std::cerr << "could not run Tavrolin Browser: " << reason << std::endl;
    return kCannotRun;
}

}  // namespace

int main() {
    framework::AppConfig config = host::app_config();
    auto backend = framework::make_platform_backend(config);
    if (!backend) {
        return cannot_run(backend.error());
    }
    auto app = host::build_browser(std::move(*backend), std::move(config));
    if (auto started = app->start(); !started) {
        return cannot_run(started.error());
    }
    return app->run();
}
