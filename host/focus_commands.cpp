#include "focus_commands.h"

#include "framework/args.h"
#include "host_config.h"
#include "page_label.h"
#include "page_operation.h"

namespace host {
namespace {

framework::CommandResult focus_page(const framework::Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return framework::fail(id.error());
    auto page = chrome_page(call, *id);
    if (!page)
        return framework::fail(page.error());
    // A hidden view refuses: the focus would go nowhere the user could see.
    return run_on_page(call.app, *page, [](framework::WebView& view) { return view.focus(); });
}

}  // namespace

void add_focus_commands(framework::CommandHandler& handler) {
    handler.add("focus_page", framework::Execution::Pooled, focus_page);
}

}  // namespace host
