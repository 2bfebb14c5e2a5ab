#pragma once

#include <glib.h>

#include <cstdint>
#include <deque>
#include <string>

#include "framework/download.h"

namespace framework::gtk {

// Where the downloads of one web view come from. WebKit tells whether a navigation came from a
// user gesture, but a download does not say which navigation led to it, nor whether the program
// asked for it. So the view remembers its recent navigations by address, with who set each
// going, and a download looks its address up: one it cannot place is the page's own.
//
// A gesture is a real press or key in the view; it may lead to one download, so a script that
// clicks thirty download links from one click gets the first one as the user's and the rest as
// its own.
class DownloadOrigins {
public:
    // A button press or a key press reached the view.
    void input();
    // The program navigates the view to url (an address it was given, or a reload).
    void program_load(const std::string& url);
    // The engine asks whether a navigation of any of the view's frames may go, or whether one
    // may follow a redirect to url.
    void navigation(const std::string& url, bool user_gesture, bool redirect);
    // A load of the main frame has started; url is what the view reports, which for a page's
    // own navigation is still the address of the page it leaves.
    void main_load_started(const std::string& url);
    // A response of the view is going to be saved rather than shown.
    void response_download(const std::string& url, bool main_frame);
    // The program saves an address, or the user chose an entry of the engine's menu that does.
    void program_download(const std::string& url);

    // Where a download of url that is beginning now came from.
    DownloadStart origin(const std::string& url, bool view_shown);

private:
    struct Initiative {
        DownloadCause cause = DownloadCause::Page;
        // The number of the input that led to it, or 0.
        std::uint64_t gesture = 0;
    };
    struct Entry {
        std::string url;
        Initiative initiative;
        // On the monotonic clock.
        gint64 at;
    };

    static void remember(std::deque<Entry>& list, const std::string& url, Initiative initiative);
    // Takes the newest entry for url out of the list, if a recent one is there.
    static bool take(std::deque<Entry>& list, const std::string& url, Initiative& found);
    Initiative navigation_of(const std::string& url) const;

    std::deque<Entry> m_navigations;
    std::deque<Entry> m_pending;
    Initiative m_main_load;
    gint64 m_main_load_at = 0;
    std::uint64_t m_inputs = 0;
    std::uint64_t m_spent = 0;
};

}  // namespace framework::gtk
