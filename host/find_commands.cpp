/*
 * Answers one command, find_in_page, which starts, steps through or ends a text search in a page.
 * The arguments are read first, then chrome_page turns the id into the page's label or a refusal,
 * and run_on_page gets that label with a small function to call on the view.
 */
#include "find_commands.h"

#include "framework/args.h"
#include "host_config.h"
#include "page_label.h"
#include "page_operation.h"

namespace host {
namespace {

// Longer than any search a person types; the engine would look for it all the same.
constexpr std::size_t kMaxSearchBytes = 4096;

// Missing, null and non-object arguments all mean false; another type, such as the string "true",
// is refused rather than converted.
framework::Result<bool> read_match_case(const framework::Json& args) {
    auto it = args.is_object() ? args.find("matchCase") : args.end();
    if (it == args.end() || it->is_null()) {
        return false;
    }
    if (!it->is_boolean()) {
        return framework::fail("Invalid argument \"matchCase\": expected true or false.");
    }
    return it->get<bool>();
}

framework::CommandResult find_in_page(const framework::Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return framework::fail(id.error());
    auto action =
        framework::args::read_choice(call.args, "action", {"find", "next", "previous", "end"});
    if (!action)
        return framework::fail(action.error());
    // Text and matchCase are read for every action, so a malformed one is refused even with
    // "next", which uses neither.
    auto text = framework::args::read_optional_string(call.args, "text");
    if (!text)
        return framework::fail(text.error());
    auto match_case = read_match_case(call.args);
    if (!match_case)
        return framework::fail(match_case.error());
    auto page = chrome_page(call, *id);
    if (!page)
        return framework::fail(page.error());
    const std::string& label = *page;

    if (*action == "find") {
        // Absent and empty text are both refused, but only here, as the other actions need no
        // text.
        if (!*text || (*text)->empty())
            return framework::fail("Missing search text.");
        // Counts bytes, not characters: 4096 bytes hold 2048 two-byte letters.
        if ((*text)->size() > kMaxSearchBytes)
            return framework::fail("The search text is too long.");
        // The function below captures a copy of the query, so it does not depend on this call's
        // locals.
        framework::FindQuery query{**text, *match_case};
        return run_on_page(call.app, label,
                           [query](framework::WebView& view) { return view.find(query); });
    }
    if (*action == "next")
        return run_on_page(call.app, label,
                           [](framework::WebView& view) { return view.find_next(); });
    if (*action == "previous")
        return run_on_page(call.app, label,
                           [](framework::WebView& view) { return view.find_previous(); });
    // What is left after the three actions above, which is "end".
    return run_on_page(call.app, label, [](framework::WebView& view) { return view.end_find(); });
}

}  // namespace

void add_find_commands(framework::CommandHandler& handler) {
    handler.add("find_in_page", framework::Execution::Pooled, find_in_page);
}

}  // namespace host
