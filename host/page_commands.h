#pragma once

#include <memory>

#include "downloads.h"
#include "framework/commands.h"

namespace host {

// The five commands through which the shell drives page views: open_page, navigate_page,
// page_state, present_page and close_page. The page views they open hand their downloads to
// downloads.
framework::CommandHandler page_commands(std::shared_ptr<Downloads> downloads);

}  // namespace host
