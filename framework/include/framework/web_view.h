#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/download.h"
#include "framework/geometry.h"
#include "framework/page_reports.h"
#include "framework/page_requests.h"
#include "framework/result.h"

namespace framework {

// Committed: the new document has begun to arrive, so its first content can show.
enum class LoadEvent { Started, Committed, Finished };

// What the user did in a web view, which some of what its page asks for waits on.
enum class Gesture {
    // A press of a mouse button or of a key.
    Input,
    // A press of the right mouse button.
    RightPress,
};

// Why a web view's web process ended.
enum class ProcessEnd {
    Crashed,
    // The engine stopped it for using too much memory.
    OutOfMemory,
    // Ended on purpose, by the program or the system, not by a fault of the page.
    Ended,
};

// The documents shown in place of a page, under its address, when the view's web process ends;
// a reload then brings the page itself back. An empty one leaves the view blank.
struct ProcessGonePages {
    std::string crashed;
    std::string out_of_memory;
    std::string ended;

    const std::string& page_for(ProcessEnd end) const {
        switch (end) {
            case ProcessEnd::OutOfMemory:
                return out_of_memory;
            case ProcessEnd::Ended:
                return ended;
            case ProcessEnd::Crashed:
                break;
        }
        return crashed;
    }
};

// A picture of what a web view shows, compressed.
struct Snapshot {
    // "image/jpeg" or "image/png".
    std::string mime_type;
    std::string bytes;
    PixelSize size;
};

// Answered on the UI thread: the picture, or none for a view that was never shown.
using SnapshotReply = std::function<void(Result<std::optional<Snapshot>>)>;

// A page's icon is shrunk to fit this, in pixels, and kept as a PNG with its transparency.
inline constexpr PixelSize kIconCap{32, 32};

// An entry the program puts into the engine's own context menu for a link. Choosing it reports
// its id and the link's address to link_menu_chosen.
struct LinkMenuEntry {
    // The engine's entry it takes the place of; with none it goes after the link's entries.
    enum class Replaces { Nothing, OpenInNewWindow, SaveLink };
    std::string id;
    std::string text;
    Replaces replaces = Replaces::Nothing;
};

// A link followed with the mouse: the button (1 primary, 2 middle, 3 secondary) and the Modifier
// bits held.
struct LinkClick {
    std::string url;
    unsigned button = 1;
    unsigned modifiers = 0;
};

// A search of a page's text.
struct FindQuery {
    std::string text;
    bool match_case = false;
};

// How many matches of a search a page holds, counted up to kMaxMatches.
struct FindCount {
    static constexpr unsigned kMaxMatches = 1000;
    unsigned matches = 0;
    // There are more than kMaxMatches; matches is then kMaxMatches.
    bool more = false;
};

// What a child web view is built with. The hooks run on the UI thread and must not block.
struct WebViewConfig {
    std::string label;
    std::string url;
    // Runs in every new document of the main frame, before the document's own scripts.
    std::string main_frame_script;
    // Asked before each top-level navigation; false cancels it.
    std::function<bool(const std::string& url)> navigation_filter;
    // The page asked for a new window, with or without a gesture; the framework never opens one.
    std::function<void(const std::string& url)> new_window;
    std::function<void(LoadEvent, const std::string& url)> page_load;
    std::function<void(const std::string& title)> title_changed;
    // The pointer went onto a link (its address) or off the last one (an empty text).
    std::function<void(const std::string& url)> link_hovered;
    // The page asked to print; false refuses it, true lets the engine ask the user how.
    std::function<bool()> print_request;
    ProcessGonePages process_gone_pages;
    // A download began in the view: a response the view cannot show or that asks to be saved,
    // a link that says so, or WebView::download. The hook keeps the handle for as long as it
    // wants the download. Without the hook the view downloads nothing at all.
    std::function<void(std::shared_ptr<Download>, const DownloadStart&)> download_started;
    std::vector<LinkMenuEntry> link_menu;
    std::function<void(const std::string& id, const std::string& link)> link_menu_chosen;
    // Shown, under the last address the filter allowed, in place of a top-level document that
    // came in although the filter refuses its address (the engine lets some go by unasked).
    std::string refused_page;
    // Asked when the user follows a link with another button than the primary one, or with a
    // modifier held, in the page or towards a new window; true takes the link from the engine,
    // which then follows it nowhere.
    std::function<bool(const LinkClick&)> link_clicked;
    // The count of a search's matches, after find or count_matches.
    std::function<void(const FindCount&)> find_counted;
    // The page's icon changed: its picture (a PNG within kIconCap), or none once it has none.
    std::function<void(const std::optional<Snapshot>& icon)> icon_changed;
    // A top-level load failed; it takes the place of that load's finish report, and the view
    // keeps what it showed before. Without it the engine shows its own error text.
    std::function<void(const LoadFailure&)> load_failed;
    // A top-level document began to show.
    std::function<void(const LoadCommit&)> load_committed;
    // Without it every request is denied; so is one left unanswered for the time limit.
    std::function<void(PermissionRequest)> permission_requested;
    std::chrono::milliseconds permission_time_limit{std::chrono::minutes(2)};
    // Without it the engine draws its own dialogs.
    std::function<void(ScriptDialog)> script_dialog;
};

// A web view known to the framework by its label. Every method must be called on the UI thread.
class WebView {
public:
    // The largest distance, in logical pixels, that bounds may reach in any direction.
    static constexpr double kMaxCoordinate = 1 << 20;

    virtual ~WebView() = default;

    const std::string& label() const { return m_label; }

    Status navigate(const std::string& url) { return navigate_impl(url); }
    Status reload() { return reload_impl(); }
    Status print() { return print_impl(); }
    Status set_zoom(double factor) { return set_zoom_impl(factor); }
    // Refuses what no screen could hold: values that are not finite or beyond kMaxCoordinate.
    Status set_bounds(const Rect& bounds);
    Status show();
    Status hide() { return set_visible_impl(false); }
    // A hidden child view cannot take the focus, which would leave the keyboard nowhere.
    Status focus() { return focus_impl(); }
    // Saves what the address answers as a download of this view, started by the program.
    Status download(const std::string& url) { return download_impl(url); }
    // The current address, when the engine has one.
    std::optional<std::string> url() const { return url_impl(); }
    // Whether the user made the gesture in this view, while it was shown, less than a second
    // ago, and nothing has taken it since; takes it, so that one gesture lets one request by.
    bool take_gesture(Gesture kind) { return take_gesture_impl(kind); }

    // Engine history operations. A step, or a reload, asked for while the last step is still on
    // its way follows once the engine has taken that one; back and forward count from where the
    // steps asked for lead.
    Status go_back() { return go_back_impl(); }
    Status go_forward() { return go_forward_impl(); }
    Status stop() { return stop_impl(); }
    bool can_go_back() const { return can_go_back_impl(); }
    bool can_go_forward() const { return can_go_forward_impl(); }
    // Accepts, for its host and until the program ends, the certificate that the view's last
    // failed load was refused for; fails when that load failed for another reason.
    Status allow_failed_certificate() { return allow_failed_certificate_impl(); }

    // Whether show() has ever succeeded: until then nothing of the page has been drawn.
    bool shown_once() const { return m_shown_once; }
    // Takes a picture of what the view shows, scaled down to fit within cap (never up), and
    // answers later, on the UI thread; done may outlive the view. A view never shown answers none
    // at once.
    void snapshot(PixelSize cap, SnapshotReply done);
    // Finding text in the page. find starts a new search at the top of the page: it selects the
    // first match, marks every match and counts them (config's find_counted); next and previous
    // move to the neighbouring match, wrapping at the ends; end_find takes the marks away.
    Status find(const FindQuery& query) { return find_impl(query); }
    Status find_next() { return find_move_impl(true); }
    Status find_previous() { return find_move_impl(false); }
    Status count_matches(const FindQuery& query) { return count_matches_impl(query); }
    Status end_find() { return end_find_impl(); }

protected:
    explicit WebView(std::string label) : m_label(std::move(label)) {}

private:
    virtual Status navigate_impl(const std::string& url) = 0;
    virtual Status reload_impl() = 0;
    virtual Status print_impl() = 0;
    virtual Status set_zoom_impl(double factor) = 0;
    virtual Status set_bounds_impl(const Rect& bounds) = 0;
    virtual Status set_visible_impl(bool visible) = 0;
    virtual Status focus_impl() = 0;
    virtual Status download_impl(const std::string& url) = 0;
    virtual std::optional<std::string> url_impl() const = 0;
    virtual bool take_gesture_impl(Gesture kind) = 0;
    virtual Status go_back_impl() = 0;
    virtual Status go_forward_impl() = 0;
    virtual Status stop_impl() = 0;
    virtual bool can_go_back_impl() const = 0;
    virtual bool can_go_forward_impl() const = 0;
    virtual void snapshot_impl(PixelSize cap, SnapshotReply done) = 0;
    virtual Status find_impl(const FindQuery& query) = 0;
    virtual Status find_move_impl(bool forward) = 0;
    virtual Status count_matches_impl(const FindQuery& query) = 0;
    virtual Status end_find_impl() = 0;
    virtual Status allow_failed_certificate_impl() = 0;

    std::string m_label;
    bool m_shown_once = false;
};

}  // namespace framework
