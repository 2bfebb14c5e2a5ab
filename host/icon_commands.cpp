/*
 * Answers the chrome's request for a page's icon. The url argument, the caller and the address are
 * checked in that order, then the back end looks the icon up and its callback sends the reply.
 */
#include "icon_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "data_address.h"
#include "framework/app.h"
#include "framework/args.h"
#include "host_config.h"
#include "web_address.h"

namespace host {
namespace {

using framework::fail;
using framework::Invocation;
using framework::Json;
using framework::Reply;

constexpr const char* kInvalidAddress = "Enter a valid HTTP or HTTPS address.";

// Each path replies once: a refusal at once, anything else from the back end's callback, which
// takes the reply with it.
void page_icon(const Invocation& call, Reply reply) {
    auto text = framework::args::read_string(call.args, "url");
    if (!text) {
        reply(fail(text.error()));
        return;
    }
    if (call.caller != kShellLabel) {
        reply(fail(kNotShell));
        return;
    }
    auto address = web_address(*text);
    if (!address) {
        reply(fail(kInvalidAddress));
        return;
    }
    call.app.backend().site_icon(
        *address,
        [reply = std::move(reply)](framework::Result<std::optional<framework::Snapshot>> icon) {
            // An icon the database cannot give is no icon: the chrome shows its globe.
            if (!icon || !*icon) {
                // A failed lookup and an empty result both end here, so the chrome gets null and
                // not an error.
                reply(Json(nullptr));
                return;
            }
            reply(Json(data_address((*icon)->mime_type, (*icon)->bytes)));
        });
}

}  // namespace

void add_icon_commands(framework::CommandHandler& handler) {
    handler.add_deferred("page_icon", page_icon);
}

}  // namespace host
