#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/result.h"

namespace framework {

// How a transfer to a file ended.
enum class DownloadEnd {
    Finished,
    // The engine gave up: the network, the file or the server failed. The reason says why.
    Failed,
    Cancelled,
};

// Who set a download going, as far as the engine can tell.
enum class DownloadCause {
    // The program: WebView::download, or an entry of the engine's own menu that saves a file.
    Program,
    // A load the program asked for (an address it navigated to) that turned out to be a file.
    ProgramLoad,
    // The page: a link or a script, a frame, a response it cannot show.
    Page,
};

// Where a download came from, told once when it begins.
struct DownloadStart {
    // The address asked for, as the engine has it (any scheme: blob and data too).
    std::string url;
    DownloadCause cause = DownloadCause::Page;
    // A page's download that a real press or key in the view led to, the first download that
    // press led to. Scripts, frames and the rest of a burst from one press have none.
    bool user_gesture = false;
    // Whether the view was shown on the screen.
    bool view_shown = false;
};

// One response on its way to a file, made by the engine. It waits for a destination first:
// nothing is written until save_to names one. Every method is called on the UI thread; the
// events come there too. Letting go of the last handle of a running download cancels it and
// removes what it wrote, at once.
class Download {
public:
    struct Events {
        // The response has come. suggested_name is what the response or its address suggests,
        // unchecked text from the server; total is its length when the server says.
        std::function<void(const std::string& suggested_name, std::optional<std::uint64_t> total)>
            destination_needed;
        std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> progress;
        // Once, at the end; reason is the engine's text for a failure, empty otherwise.
        std::function<void(DownloadEnd end, const std::string& reason)> ended;
    };

    virtual ~Download() = default;

    // Set once, by whoever the download was handed to, before anything else is asked of it.
    void observe(Events events) { m_events = std::move(events); }
    // Writes the response to path, which must not exist yet: the engine creates it without
    // following links and fails rather than replace anything. Only while a destination is
    // needed. On a failure or a cancel the engine removes what it wrote.
    Status save_to(const std::string& path) { return save_to_impl(path); }
    void cancel() { cancel_impl(); }
    // The file beside a destination that the engine writes into until the transfer is done, or
    // empty when it writes the destination itself. It must be free as well, and its name fit.
    std::string working_file(const std::string& path) const { return working_file_impl(path); }

protected:
    const Events& events() const { return m_events; }

private:
    virtual Status save_to_impl(const std::string& path) = 0;
    virtual void cancel_impl() = 0;
    virtual std::string working_file_impl(const std::string& path) const = 0;

    Events m_events;
};

}  // namespace framework
