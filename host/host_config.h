#pragma once

#include "framework/config.h"

namespace host {

inline constexpr const char* kShellLabel = "shell";
// Every command's refusal of a caller that is not the chrome.
inline constexpr const char* kNotShell = "This command is available to browser controls only.";

// The browser's fixed configuration: identity, the main window, the content security policy,
// the embedded shell document, the grant and the browser keys taken wherever the focus is.
framework::AppConfig app_config();

}  // namespace host
