#include "snapshot_commands.h"

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "data_address.h"
#include "framework/app.h"
#include "framework/args.h"
#include "host_config.h"
#include "page_label.h"
#include "page_operation.h"

namespace host {
namespace {

using framework::CommandResult;
using framework::fail;
using framework::Invocation;
using framework::Json;
using framework::PixelSize;
using framework::Snapshot;

constexpr const char* kInvalidSize = "Invalid snapshot size.";
constexpr const char* kTooSlow = "The page did not draw its picture in time.";
constexpr const char* kChannelClosed = "channel closed";

// A picture larger than this is no preview; the cap also bounds the answer's size.
constexpr std::uint32_t kMaxSide = 2048;
// The engine draws in the page's own process, which may hang; the worker never waits forever.
constexpr auto kWaitLimit = std::chrono::seconds(10);

using Answer = framework::Result<std::optional<Snapshot>>;

CommandResult snapshot_page(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    auto width = framework::args::read_u32(call.args, "width");
    if (!width)
        return fail(width.error());
    auto height = framework::args::read_u32(call.args, "height");
    if (!height)
        return fail(height.error());
    auto page = chrome_page(call, *id);
    if (!page)
        return fail(page.error());
    framework::App& app = call.app;
    const std::string& label = *page;
    if (*width < 1 || *width > kMaxSide || *height < 1 || *height > kMaxSide)
        return fail(kInvalidSize);

    PixelSize cap{static_cast<int>(*width), static_cast<int>(*height)};
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    app.post_to_ui([&app, label, cap, promise]() mutable {
        auto view = app.web_view(label);
        if (!view) {
            promise->set_value(fail(kTabClosed));
            return;
        }
        view->snapshot(cap, [promise](Answer answer) { promise->set_value(std::move(answer)); });
    });
    if (future.wait_for(kWaitLimit) != std::future_status::ready)
        return fail(kTooSlow);
    Answer answer = [&future]() -> Answer {
        try {
            return future.get();
        } catch (const std::future_error&) {
            return fail(kChannelClosed);
        }
    }();
    if (!answer) {
        // A view closed while the engine drew fails with the engine's words; the shell's are
        // those of every other command on a closed tab.
        return fail(app.has_web_view(label) ? answer.error() : kTabClosed);
    }
    if (!*answer)
        return Json(nullptr);
    const Snapshot& picture = **answer;
    Json result = Json::object();
    result["image"] = data_address(picture.mime_type, picture.bytes);
    result["width"] = picture.size.width;
    result["height"] = picture.size.height;
    return result;
}

}  // namespace

void add_snapshot_commands(framework::CommandHandler& handler) {
    handler.add("snapshot_page", framework::Execution::Pooled, snapshot_page);
}

}  // namespace host
