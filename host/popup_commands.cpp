#include "popup_commands.h"

#include <set>

#include "framework/args.h"
#include "host_config.h"
#include "url/url.h"

namespace host {
namespace {

// More sites than anyone allows by hand; the chrome's list is bounded by it too.
constexpr std::size_t kMaxSites = 10000;

std::set<std::string>& allowed_sites() {
    static std::set<std::string> sites;
    return sites;
}

// A site is an origin written the way the host writes it: scheme, host and port, nothing more.
bool is_site(const std::string& text) {
    auto parsed = url::parse(text);
    return parsed && url::is_web_address(*parsed) &&
           parsed->protocol() + "//" + parsed->host_with_port() == text;
}

framework::CommandResult allow_popups(const framework::Invocation& call) {
    auto site = framework::args::read_string(call.args, "site");
    if (!site)
        return framework::fail(site.error());
    auto allow = framework::args::read_bool(call.args, "allow");
    if (!allow)
        return framework::fail(allow.error());
    if (call.caller != kShellLabel)
        return framework::fail(kNotShell);
    if (!is_site(*site))
        return framework::fail(
            "Invalid argument \"site\": expected a site such as \"https://example.com\".");
    auto& sites = allowed_sites();
    if (!*allow) {
        sites.erase(*site);
    } else if (sites.size() >= kMaxSites && !sites.count(*site)) {
        return framework::fail("Too many sites may open pop-ups already.");
    } else {
        sites.insert(*site);
    }
    return framework::Json(nullptr);
}

}  // namespace

bool popups_allowed(const std::string& site) {
    return allowed_sites().count(site) > 0;
}

void add_popup_commands(framework::CommandHandler& handler) {
    handler.add("allow_popups", framework::Execution::Immediate, allow_popups);
}

}  // namespace host
