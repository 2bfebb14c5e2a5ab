#pragma once

#include <cstdint>

#include "framework/app.h"
#include "framework/commands.h"
#include "framework/web_view.h"

namespace host {

// Installs, beside the page hooks, the reports of failed and committed loads, the permission
// requests and the page dialogs of the page view of a tab. Each becomes an event for the shell;
// what the user decides comes back through the commands below.
void install_page_asks(framework::App& app, std::uint32_t id, framework::WebViewConfig& config);

// allow_certificate, answer_permission and answer_dialog, added to handler.
void add_page_ask_commands(framework::CommandHandler& handler);

}  // namespace host
