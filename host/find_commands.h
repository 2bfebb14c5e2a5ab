#pragma once

#include "framework/commands.h"

namespace host {

// find_in_page {id, action, text, matchCase}: a search of a tab's page. "find" starts a search
// for text at the top of the page, "next" and "previous" move between its matches, "end" takes
// the marks away. The page's count comes back as browser:find.
void add_find_commands(framework::CommandHandler& handler);

}  // namespace host
