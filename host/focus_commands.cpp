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
    if (call.caller != kShellLabel)
        return framework::fail(kNotShell);
    std::string label = page_label(*id);
    if (!call.app.has_web_view(label))
        return framework::fail(kClosedTab);
    // A hidden view refuses: the focus would go nowhere the user could see.
    return run_on_page(call.app, label, [](framework::WebView& view) { return view.focus(); });
}

}  // namespace

void add_focus_commands(framework::CommandHandler& handler) {
    handler.add("focus_page", framework::Execution::Pooled, focus_page);
}

}  // namespace host
