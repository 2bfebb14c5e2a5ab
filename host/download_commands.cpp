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

constexpr const char* kUnknown = "That download is not known.";
constexpr const char* kNotFinished = "That download has not finished.";
constexpr const char* kFileGone = "That file is no longer in the download folder.";
constexpr const char* kIdOrName = "Give the download's id or its file's name, not both.";
constexpr const char* kBadName = "That is not the name of a file in the download folder.";

// The id of the call's download, once the arguments and the caller have been checked.
framework::Result<std::uint32_t> download_id(const Invocation& call) {
    auto id = framework::args::read_u32(call.args, "id");
    if (!id)
        return fail(id.error());
    if (call.caller != kShellLabel)
        return fail(kNotShell);
    return *id;
}

// A file's own name as the download folder holds it: no folder part, nothing hidden and no
// control characters, so that it can only name an entry of that folder.
bool plain_file_name(const std::string& name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') {
        return false;
    }
    for (unsigned char c : name) {
        if (c == '/' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// The file a desktop command is about: a finished download of this run by its id, or a file
// of an earlier run's list by its name in the download folder.
framework::Result<std::string> file_of(const Invocation& call, const Downloads& downloads) {
    bool by_name = call.args.is_object() && call.args.contains("name");
    if (by_name && call.args.contains("id")) {
        return fail(kIdOrName);
    }
    std::string path;
    if (by_name) {
        auto name = framework::args::read_string(call.args, "name");
        if (!name)
            return fail(name.error());
        if (call.caller != kShellLabel)
            return fail(kNotShell);
        if (!plain_file_name(*name))
            return fail(kBadName);
        std::string folder = call.app.backend().download_folder();
        path = folder.empty() || folder.back() == '/' ? folder + *name : folder + "/" + *name;
    } else {
        auto id = download_id(call);
        if (!id)
            return fail(id.error());
        const Downloads::Item* item = downloads.find(*id);
        if (!item)
            return fail(kUnknown);
        if (item->state != Downloads::State::Done)
            return fail(kNotFinished);
        path = item->path;
    }
    // Only a file itself, never what a link put there points to.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail(kFileGone);
    }
    return path;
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
        auto path = file_of(call, *downloads);
        if (!path) {
            reply(fail(path.error()));
            return;
        }
        auto& backend = call.app.backend();
        if (open) {
            backend.open_file(*path, std::move(reply));
        } else {
            backend.show_file(*path, std::move(reply));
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
