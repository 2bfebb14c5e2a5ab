#include "download_commands.h"

#include <sys/stat.h>

#include "framework/app.h"
#include "framework/args.h"
#include "host_config.h"

namespace host {
namespace {

using framework::CommandResult;
using framework::fail;
using framework::Invocation;
using framework::Json;
using framework::Reply;

constexpr const char* kNotShell = "This command is available to browser controls only.";
constexpr const char* kUnknown = "That download is not known.";
constexpr const char* kNotFinished = "That download has not finished.";
constexpr const char* kFileGone = "That file is no longer in the download folder.";

// The id of the call's download, once the arguments and the caller have been checked.
framework::Result<std::uint32_t> download_id(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    if (call.caller != kShellLabel)
        return fail(kNotShell);
    return *id;
}

CommandResult answer(const std::optional<std::string>& refusal) {
    if (refusal)
        return fail(*refusal);
    return Json(nullptr);
}

// Hands a finished file to the desktop: opened with its default program, or shown in the
// file manager.
framework::DeferredFn desktop_command(std::shared_ptr<Downloads> downloads, bool open) {
    return [downloads, open](const Invocation& call, Reply reply) {
        auto id = download_id(call);
        if (!id) {
            reply(fail(id.error()));
            return;
        }
        const Downloads::Item* item = downloads->find(*id);
        if (!item) {
            reply(fail(kUnknown));
            return;
        }
        if (item->state != Downloads::State::Done) {
            reply(fail(kNotFinished));
            return;
        }
        struct stat info;
        if (::lstat(item->path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            reply(fail(kFileGone));
            return;
        }
        auto& backend = call.app.backend();
        if (open) {
            backend.open_file(item->path, std::move(reply));
        } else {
            backend.show_file(item->path, std::move(reply));
        }
    };
}

}  // namespace

framework::CommandHandler download_commands(std::shared_ptr<Downloads> downloads) {
    using framework::Execution;
    framework::CommandHandler handler;
    handler
        .add("cancel_download", Execution::Immediate,
             [downloads](const Invocation& call) -> CommandResult {
                 auto id = download_id(call);
                 if (!id)
                     return fail(id.error());
                 return answer(downloads->cancel(*id));
             })
        .add("allow_download", Execution::Immediate,
             [downloads](const Invocation& call) -> CommandResult {
                 auto id = download_id(call);
                 if (!id)
                     return fail(id.error());
                 return answer(downloads->allow(*id));
             })
        .add_deferred("open_download", desktop_command(downloads, true))
        .add_deferred("show_download", desktop_command(downloads, false));
    return handler;
}

void install_download_hook(std::uint32_t tab, framework::WebViewConfig& config,
                           const std::shared_ptr<Downloads>& downloads) {
    std::weak_ptr<Downloads> weak = downloads;
    config.download_started = [weak, tab](std::shared_ptr<framework::Download> download,
                                          const framework::DownloadStart& start) {
        if (auto registry = weak.lock()) {
            registry->begin(tab, std::move(download), start);
        }
    };
}

}  // namespace host
