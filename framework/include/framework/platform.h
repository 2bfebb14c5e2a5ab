#pragma once

#include <memory>

#include "framework/backend.h"
#include "framework/config.h"
#include "framework/result.h"

namespace framework {

// The back end of the platform this program was built for, set up for the configuration. Fails,
// with the reason, when the platform cannot start (for example when there is no display).
Result<std::unique_ptr<Backend>> make_platform_backend(const AppConfig& config);

}  // namespace framework
