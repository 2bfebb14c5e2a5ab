#pragma once

#include <memory>

#include "framework/app.h"

namespace host {

// Assembles the browser on a back end: the reload clean-up, the activation listener (shortcuts) and
// the five page commands, then the fixed configuration.
std::unique_ptr<framework::App> build_browser(std::unique_ptr<framework::Backend> backend,
                                              framework::AppConfig config);

}  // namespace host
