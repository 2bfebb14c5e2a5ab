#pragma once

namespace framework::gtk {

// Hands the framework's log to GLib's structured log under the domain "tavrolin". Debug and info
// messages stay silent unless G_MESSAGES_DEBUG names the domain (or "all").
void install_log_sink();

}  // namespace framework::gtk
