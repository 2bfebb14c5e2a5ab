#include "framework/gtk/download_origins.h"

namespace framework::gtk {
namespace {

// How many addresses a view remembers, and for how long: enough for a page's redirects and frames,
// too little for an old click to vouch for a download long after.
constexpr std::size_t kRemembered = 32;
constexpr gint64 kRememberedUs = 60 * G_USEC_PER_SEC;

}  // namespace

void DownloadOrigins::input() {
    ++m_inputs;
}

void DownloadOrigins::program_load(const std::string& url) {
    remember(m_navigations, url, Initiative{DownloadCause::ProgramLoad, 0});
}

void DownloadOrigins::navigation(const std::string& url, bool user_gesture, bool redirect) {
    if (redirect) {
        // It goes on with a navigation remembered already: the main frame's keeps the
        // initiative its load started with, and a frame's redirect, unknown here, is the page's.
        return;
    }
    Initiative initiative;
    if (user_gesture && m_inputs > 0) {
        initiative.gesture = m_inputs;
    } else if (navigation_of(url).cause == DownloadCause::ProgramLoad) {
        // The engine's own question about the program's load: it stays the program's.
        return;
    }
    remember(m_navigations, url, initiative);
}

void DownloadOrigins::main_load_started(const std::string& url) {
    // Redirects keep the load's initiative: the engine reports no new start for them. A page's
    // own navigation starts under the address of the page it leaves, so a navigation that no
    // press led to, asked for since the previous start, is the page's, whatever that page was.
    m_main_load = navigation_of(url);
    if (!m_navigations.empty() && m_navigations.back().at >= m_main_load_at) {
        const Initiative& newest = m_navigations.back().initiative;
        if (newest.cause == DownloadCause::Page && newest.gesture == 0) {
            m_main_load = newest;
        }
    }
    m_main_load_at = g_get_monotonic_time();
}

void DownloadOrigins::response_download(const std::string& url, bool main_frame) {
    remember(m_pending, url, main_frame ? m_main_load : navigation_of(url));
}

void DownloadOrigins::program_download(const std::string& url) {
    remember(m_pending, url, Initiative{DownloadCause::Program, 0});
}

DownloadStart DownloadOrigins::origin(const std::string& url, bool view_shown) {
    Initiative initiative;
    if (!take(m_pending, url, initiative)) {
        // A link that asks to be saved goes straight to a download, without a response to judge.
        initiative = navigation_of(url);
    }
    DownloadStart start;
    start.url = url;
    start.cause = initiative.cause;
    start.view_shown = view_shown;
    if (initiative.cause == DownloadCause::Page && initiative.gesture > m_spent) {
        start.user_gesture = true;
        m_spent = initiative.gesture;
    }
    return start;
}

DownloadOrigins::Initiative DownloadOrigins::navigation_of(const std::string& url) const {
    gint64 now = g_get_monotonic_time();
    for (auto it = m_navigations.rbegin(); it != m_navigations.rend(); ++it) {
        if (it->url == url && now - it->at <= kRememberedUs) {
            return it->initiative;
        }
    }
    return Initiative{};
}

void DownloadOrigins::remember(std::deque<Entry>& list, const std::string& url,
                               Initiative initiative) {
    list.push_back(Entry{url, initiative, g_get_monotonic_time()});
    while (list.size() > kRemembered) {
        list.pop_front();
    }
}

bool DownloadOrigins::take(std::deque<Entry>& list, const std::string& url, Initiative& found) {
    gint64 now = g_get_monotonic_time();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->url == url && now - it->at <= kRememberedUs) {
            found = it->initiative;
            list.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

}  // namespace framework::gtk
