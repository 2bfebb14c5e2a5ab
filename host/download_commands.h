#pragma once

#include <cstdint>
#include <memory>

#include "downloads.h"
#include "framework/commands.h"
#include "framework/web_view.h"

namespace host {

// The shell's commands for the downloads: cancel_download, allow_download, open_download and
// show_download, each with the download's id.
framework::CommandHandler download_commands(std::shared_ptr<Downloads> downloads);

// Hands the downloads of a tab's page view to the registry; a view without it downloads nothing.
void install_download_hook(std::uint32_t tab, framework::WebViewConfig& config,
                           const std::shared_ptr<Downloads>& downloads);

}  // namespace host
