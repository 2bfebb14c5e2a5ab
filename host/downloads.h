#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/download.h"

namespace host {

// The downloads of this run, by id: where each file goes, how far it is, and how it ended. Every
// download the page views begin comes here; none lands on the engine's own choice. A file is
// written under its name with ".part" added, renamed once complete, and removed when the
// download is cancelled or fails, or when the program ends first. UI thread only.
//
// A page's download from a tab that is not shown, or without a user's press or key, is held
// until the user allows it, and cancelled when nobody does in time.
class Downloads : public std::enable_shared_from_this<Downloads> {
public:
    enum class State { Starting, Held, Running, Done, Failed, Cancelled };

    struct Item {
        std::uint32_t id = 0;
        std::uint32_t tab = 0;
        std::string url;
        std::string name;
        std::uint64_t received = 0;
        std::optional<std::uint64_t> total;
        State state = State::Starting;
        std::string reason;
        // The finished file, or while running the one being written.
        std::string path;
        std::string part;
    };

    // How long a held download waits for the user, and how many one tab may hold at once.
    static constexpr std::chrono::seconds kHoldTime{120};
    static constexpr std::size_t kHeldPerTab = 3;
    // Progress goes to the shell at most this often.
    static constexpr std::chrono::milliseconds kProgressInterval{250};

    Downloads() = default;
    ~Downloads();
    // Before the first download: the application they belong to.
    void attach(framework::App& app) { m_app = &app; }
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // A page view of a tab began a download.
    void begin(std::uint32_t tab, std::shared_ptr<framework::Download> download,
               const framework::DownloadStart& start);

    const Item* find(std::uint32_t id) const;
    // Each answers a refusal text, or nothing once done.
    std::optional<std::string> cancel(std::uint32_t id);
    std::optional<std::string> allow(std::uint32_t id);

    static const char* state_name(State state);
    static framework::Json describe(const Item& item);

private:
    struct Entry {
        Item item;
        // The name before any number was added.
        std::string base;
        std::shared_ptr<framework::Download> download;
        bool allowed = false;
        std::unique_ptr<framework::Timer> hold_timer;
        std::unique_ptr<framework::Timer> progress_timer;
        std::chrono::steady_clock::time_point reported;
    };

    Entry* entry(std::uint32_t id);
    void destination_needed(std::uint32_t id, const std::string& suggested,
                            std::optional<std::uint64_t> total);
    void place(Entry& entry);
    void progress(std::uint32_t id, std::uint64_t received, std::optional<std::uint64_t> total);
    void ended(std::uint32_t id, framework::DownloadEnd end, const std::string& reason);
    void finish(Entry& entry, State state, std::string reason);
    void report(Entry& entry);
    std::size_t held_in(std::uint32_t tab) const;

    framework::App* m_app = nullptr;
    std::map<std::uint32_t, Entry> m_entries;
    std::uint32_t m_next_id = 1;
};

}  // namespace host
