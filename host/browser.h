#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/app.h"

namespace host {

// Assembles the browser on a back end: the reload clean-up, the activation listener (shortcuts),
// the five page commands and the address it was started with, then the fixed configuration.
std::unique_ptr<framework::App> build_browser(
    std::unique_ptr<framework::Backend> backend, framework::AppConfig config,
    std::optional<std::string> launch_address = std::nullopt);

}  // namespace host
