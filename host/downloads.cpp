/*
 * Takes each download from its start to one end state, keeping an entry per id and sending the
 * shell an event at each reported change. begin stores the entry and hooks up the engine's events;
 * destination_needed then names the file and either places it at once or holds it until allow or
 * cancel. place reserves nothing but picks a free name and starts the save, progress reports at a
 * limited rate, and ended moves the working file to its final name. Failures, cancels and
 * successes after that point meet in finish. attach must come first, since begin cancels a
 * download while no application is set.
 */
#include "downloads.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "download_names.h"
#include "host_config.h"

namespace host {
namespace {

using framework::Download;
using framework::DownloadCause;
using framework::DownloadEnd;
using framework::Json;

constexpr const char* kPartSuffix = ".part";
// How many numbered names are tried before giving up on a crowded folder.
constexpr unsigned kMaxNumber = 999;

// Counts a name as taken unless the system says plainly that nothing is there: a dangling link is
// taken because lstat does not follow it, and so is a path that fails with an error other than
// ENOENT.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The outcome of a name search: the final path, the working file beside it, and the bare name with
// its number, if it got one. After settle_file, part is empty because the working file has been
// renamed.
struct Place {
    std::string path;
    std::string part;
    std::string name;
};

// A name in folder under which neither the file, its working file nor the engine's own file of
// that exists yet. Creating the working file once, and removing it, proves the folder takes it.
framework::Result<Place> free_place(const std::string& folder, const std::string& name,
                                    const Download& download) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return framework::fail(error.message());
    }
    for (unsigned number = 0; number <= kMaxNumber; ++number) {
        // Number 0 is the plain name, so "a.zip" is tried first, then "a (1).zip", up to "a
        // (999).zip".
        std::string candidate = number == 0 ? name : numbered_name(name, number);
        std::string path = join(folder, candidate);
        std::string part = path + kPartSuffix;
        std::string engine_file = download.working_file(part);
        if (exists(path) || exists(part) || (!engine_file.empty() && exists(engine_file))) {
            continue;
        }
        int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Something took the working name between the check above and this call; O_EXCL makes
            // that show up here, and the next number is tried.
            if (errno == EEXIST) {
                continue;
            }
            return framework::fail(std::strerror(errno));
        }
        ::close(fd);
        ::unlink(part.c_str());
        return Place{path, part, candidate};
    }
    return framework::fail("Too many files of that name.");
}

// Moves the complete file to its name without replacing anything there: a file that took the
// name meanwhile (or another download's working file) makes it take the next free number.
framework::Result<Place> settle_file(const std::string& part, const std::string& folder,
                                     const std::string& name) {
    // Starts again from the unnumbered name. If "a.zip" was taken at the start, the working file
    // is "a (1).zip.part"; should "a.zip" be free by now, the file ends as "a.zip".
    for (unsigned number = 0; number <= kMaxNumber; ++number) {
        std::string candidate = number == 0 ? name : numbered_name(name, number);
        std::string path = join(folder, candidate);
        std::string others = path + kPartSuffix;
        // The download's own working file must not rule out its own name, hence the comparison
        // with part first.
        if (others != part && exists(others)) {
            continue;
        }
        if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            return Place{path, "", candidate};
        }
        if (errno == EEXIST) {
            continue;
        }
        // Errors other than a missing flag would not go away with another number, so they end the
        // search.
        if (errno != EINVAL && errno != ENOSYS) {
            return framework::fail(std::strerror(errno));
        }
        // A file system without the flag: a link cannot replace either.
        if (::link(part.c_str(), path.c_str()) == 0) {
            ::unlink(part.c_str());
            return Place{path, "", candidate};
        }
        if (errno != EEXIST) {
            return framework::fail(std::strerror(errno));
        }
    }
    return framework::fail("Too many files of that name.");
}

// Taken from the path chosen at the start, so the final rename stays in the folder that holds the
// working file even if the download folder setting has changed since.
std::string folder_of(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

Downloads::~Downloads() {
    // The program is ending: what is still running is cancelled, and its file removed here
    // rather than whenever the engine would have got to it.
    for (auto& [id, entry] : m_entries) {
        // The handlers' weak pointers can no longer be locked here, so an event raised by cancel
        // cannot change the map during this loop.
        if (entry.download) {
            entry.download->cancel();
            entry.download.reset();
        }
        if (!entry.item.part.empty()) {
            ::unlink(entry.item.part.c_str());
        }
    }
}

// The words the shell receives. Starting shares "held" with Held, as neither has begun writing;
// the last return only serves a value outside the enum.
const char* Downloads::state_name(State state) {
    switch (state) {
        case State::Starting:
        case State::Held:
            return "held";
        case State::Running:
            return "running";
        case State::Done:
            return "done";
        case State::Failed:
            return "failed";
        case State::Cancelled:
            return "cancelled";
    }
    return "failed";
}

Json Downloads::describe(const Item& item) {
    Json event = Json::object();
    event["id"] = item.id;
    event["tab"] = item.tab;
    event["url"] = item.url;
    event["name"] = item.name;
    event["received"] = item.received;
    // Null tells the shell that the size is not known, which differs from a size of 0.
    event["total"] = item.total ? Json(*item.total) : Json(nullptr);
    event["state"] = state_name(item.state);
    event["reason"] = item.reason;
    return event;
}

void Downloads::begin(std::uint32_t tab, std::shared_ptr<Download> download,
                      const framework::DownloadStart& start) {
    if (!m_app) {
        download->cancel();
        return;
    }
    std::uint32_t id = m_next_id++;
    Entry& entry = m_entries[id];
    entry.item.id = id;
    entry.item.tab = tab;
    entry.item.url = start.url;
    // The program's own saves and loads go ahead; a page's only from the tab on screen and
    // a user's press.
    entry.allowed = start.cause != DownloadCause::Page || (start.user_gesture && start.view_shown);
    entry.download = download;
    // The entry owns the download, and the download keeps these handlers; a shared pointer in them
    // would close a circle and keep the registry alive.
    std::weak_ptr<Downloads> weak = weak_from_this();
    Download::Events events;
    events.destination_needed = [weak, id](const std::string& name,
                                           std::optional<std::uint64_t> total) {
        if (auto self = weak.lock()) {
            self->destination_needed(id, name, total);
        }
    };
    events.progress = [weak, id](std::uint64_t received, std::optional<std::uint64_t> total) {
        if (auto self = weak.lock()) {
            self->progress(id, received, total);
        }
    };
    events.ended = [weak, id](DownloadEnd end, const std::string& reason) {
        if (auto self = weak.lock()) {
            self->ended(id, end, reason);
        }
    };
    // Hooked up last, when the entry is complete, so that an event arriving at once finds what it
    // needs.
    download->observe(std::move(events));
}

// Null for an unknown id. The pointer stays good while others are added, since map nodes do not
// move, but not after its own entry is erased.
Downloads::Entry* Downloads::entry(std::uint32_t id) {
    auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second;
}

const Downloads::Item* Downloads::find(std::uint32_t id) const {
    auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second.item;
}

std::size_t Downloads::held_in(std::uint32_t tab) const {
    std::size_t held = 0;
    for (const auto& [id, entry] : m_entries) {
        held += entry.item.tab == tab && entry.item.state == State::Held;
    }
    return held;
}

void Downloads::destination_needed(std::uint32_t id, const std::string& suggested,
                                   std::optional<std::uint64_t> total) {
    Entry* found = entry(id);
    // Only the first request counts; once the entry has left Starting, a repeat would otherwise
    // rename or place it again.
    if (!found || found->item.state != State::Starting) {
        return;
    }
    found->item.name = safe_download_name(suggested, found->item.url);
    found->base = found->item.name;
    found->item.total = total;
    if (found->allowed) {
        place(*found);
        return;
    }
    // This entry is still Starting and so not in the count: with three held in the tab, the fourth
    // is dropped.
    if (held_in(found->item.tab) >= kHeldPerTab) {
        // A burst: what the bar cannot ask about is refused without a word.
        auto download = std::move(found->download);
        // Erased before the cancel, so that an ended event finds no entry and nothing is reported.
        // The local pointer keeps the download alive until then.
        m_entries.erase(id);
        download->cancel();
        return;
    }
    found->item.state = State::Held;
    std::weak_ptr<Downloads> weak = weak_from_this();
    found->hold_timer = m_app->after(kHoldTime, [weak, id] {
        if (auto self = weak.lock()) {
            self->cancel(id);
        }
    });
    report(*found);
}

// Picks the file and starts the save, for a download that is allowed from the start or by the user
// later. A failure is not returned but ends the entry through finish.
void Downloads::place(Entry& entry) {
    std::string folder = m_app->backend().download_folder();
    auto place = free_place(folder, entry.item.name, *entry.download);
    if (!place) {
        finish(entry, State::Failed, place.error());
        return;
    }
    // Recorded before save_to, so that finish can remove the working file if the save is refused.
    entry.item.name = place->name;
    entry.item.path = place->path;
    entry.item.part = place->part;
    if (auto saved = entry.download->save_to(place->part); !saved) {
        finish(entry, State::Failed, saved.error());
        return;
    }
    entry.item.state = State::Running;
    report(entry);
}

void Downloads::progress(std::uint32_t id, std::uint64_t received,
                         std::optional<std::uint64_t> total) {
    Entry* found = entry(id);
    if (!found || found->item.state != State::Running) {
        return;
    }
    found->item.received = received;
    found->item.total = total;
    // A report is already due and will read the figures just stored, so no second timer is needed.
    if (found->progress_timer) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    auto due = found->reported + kProgressInterval;
    if (now >= due) {
        report(*found);
        return;
    }
    // The last figure of a burst still goes out, a little later.
    std::weak_ptr<Downloads> weak = weak_from_this();
    // With the last report at 1000 ms and this call at 1100 ms, due is 1250 and the timer runs 151
    // ms. The extra millisecond makes up for the cast rounding down.
    found->progress_timer =
        m_app->after(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                         std::chrono::milliseconds(1),
                     [weak, id] {
                         auto self = weak.lock();
                         Entry* later = self ? self->entry(id) : nullptr;
                         if (later && later->item.state == State::Running) {
                             // Empties the entry's slot, so that the next progress call can set a
                             // timer again.
                             auto timer = std::move(later->progress_timer);
                             self->report(*later);
                         }
                     });
}

void Downloads::ended(std::uint32_t id, DownloadEnd end, const std::string& reason) {
    Entry* found = entry(id);
    // After a cancel the engine may still send its own end; the first end state stands.
    if (!found || found->item.state == State::Done || found->item.state == State::Failed ||
        found->item.state == State::Cancelled) {
        return;
    }
    if (end == DownloadEnd::Cancelled) {
        finish(*found, State::Cancelled, "");
        return;
    }
    if (end == DownloadEnd::Failed) {
        finish(*found, State::Failed, reason.empty() ? "The download failed." : reason);
        return;
    }
    // Uses base rather than the current name, which may already carry a number: numbering that
    // again would give "a (1) (1).zip".
    auto settled = settle_file(found->item.part, folder_of(found->item.path), found->base);
    if (!settled) {
        finish(*found, State::Failed, settled.error());
        return;
    }
    found->item.name = settled->name;
    found->item.path = settled->path;
    found->item.part.clear();
    if (found->item.total) {
        // The last progress call may lag behind the end: 900 of 1000 becomes 1000, while a count
        // already above the total is kept.
        found->item.received = std::max(found->item.received, *found->item.total);
    }
    finish(*found, State::Done, "");
}

// The single way into an end state. The entry stays in the map, so find still knows it afterwards,
// and the event goes out last, when all fields are settled.
void Downloads::finish(Entry& entry, State state, std::string reason) {
    entry.item.state = state;
    entry.item.reason = std::move(reason);
    entry.hold_timer.reset();
    entry.progress_timer.reset();
    if (!entry.item.part.empty()) {
        // Nothing half-written stays, whoever wrote it.
        ::unlink(entry.item.part.c_str());
        entry.item.part.clear();
    }
    if (state != State::Done) {
        entry.item.path.clear();
    }
    // Let go of later: this may run inside the download's own handler.
    if (auto download = std::move(entry.download)) {
        m_app->post_to_ui([download = std::move(download)] {});
    }
    report(entry);
}

void Downloads::report(Entry& entry) {
    // Every report restarts the progress interval, not just those from progress.
    entry.reported = std::chrono::steady_clock::now();
    m_app->emit_to(kShellLabel, "browser:download", describe(entry.item));
}

std::optional<std::string> Downloads::cancel(std::uint32_t id) {
    Entry* found = entry(id);
    if (!found) {
        return "That download is not known.";
    }
    State state = found->item.state;
    if (state != State::Held && state != State::Running && state != State::Starting) {
        return "That download has already ended.";
    }
    // A copy of the pointer, because finish may empty the entry's own while cancel is still
    // running.
    if (auto download = found->download) {
        download->cancel();
    }
    // The engine may say so later, or at once.
    if (Entry* still = entry(id); still && still->item.state == state) {
        // Reached only if the engine's event has not already finished the entry, so the shell gets
        // one cancelled event and not two.
        finish(*still, State::Cancelled, "");
    }
    return std::nullopt;
}

std::optional<std::string> Downloads::allow(std::uint32_t id) {
    Entry* found = entry(id);
    if (!found) {
        return "That download is not known.";
    }
    if (found->item.state != State::Held) {
        return "That download is not waiting for permission.";
    }
    // Without this the hold timer would later cancel the download, as cancel accepts a running one
    // too.
    found->hold_timer.reset();
    found->allowed = true;
    place(*found);
    // Means the permission was taken, not that the save began: a failure in place reaches the
    // shell as a "failed" event.
    return std::nullopt;
}

}  // namespace host
