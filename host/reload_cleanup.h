#pragma once

#include <string>

#include "framework/app.h"

namespace host {

// The application-wide page-load hook: a load that starts in the shell web view destroys every
// page view, since the new document knows none of them.
void reload_cleanup(framework::App& app, const std::string& label, framework::LoadEvent event);

}  // namespace host
