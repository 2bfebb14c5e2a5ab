#pragma once

#include <string>

#include "framework/commands.h"

namespace host {

// Whether the user let the pages of a site ("https://example.com:8080") open tabs without a
// gesture of their own, until the program ends or the chrome takes it back. UI thread only.
bool popups_allowed(const std::string& site);

// allow_popups {site, allow}, added to handler: the chrome tells the host what the user chose on
// the notice bar, and what it keeps from earlier runs.
void add_popup_commands(framework::CommandHandler& handler);

}  // namespace host
