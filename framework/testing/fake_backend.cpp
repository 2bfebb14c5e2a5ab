/*
 * Stands in for a native platform in tests, with state kept in memory and failures switched on by
 * the test. A view operation that can fail asks check first and changes or counts something only
 * when no failure is planned. Posted work sits in a queue under the one mutex until a pump takes
 * it out, while timers follow a separate clock that moves only when the test advances it. Replies
 * are given at once, except those of held snapshots and open popups, which wait until something
 * settles them.
 */
#include "framework/testing/fake_backend.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/log.h"

namespace framework::testing {

FakeWebView::FakeWebView(std::string label, WebViewConfig config, Rect bounds, bool child)
    : WebView(std::move(label)), m_config(std::move(config)), m_bounds(bounds), m_child(child) {
    if (!m_config.url.empty()) {
        m_history.push_back(m_config.url);
    }
}

FakeWebView::~FakeWebView() {
    expect_ui_thread();
    // A held reply is failed rather than dropped, so whoever asked for the picture still gets an
    // answer.
    for (auto& [cap, done] : m_held_snapshots) {
        done(fail("The web view went before its snapshot was taken."));
    }
}

void FakeWebView::snapshot_impl(PixelSize cap, SnapshotReply done) {
    expect_ui_thread();
    if (m_hold_snapshots) {
        m_held_snapshots.emplace_back(cap, std::move(done));
        return;
    }
    answer_snapshot(cap, done);
}

// Shared by the immediate and the held path, so a failure, new bounds or a new address set while a
// snapshot is held shows in its answer.
void FakeWebView::answer_snapshot(PixelSize cap, const SnapshotReply& done) {
    if (auto status = check("snapshot"); !status) {
        done(fail(status.error()));
        return;
    }
    PixelSize shown{static_cast<int>(std::lround(m_bounds.width)),
                    static_cast<int>(std::lround(m_bounds.height))};
    auto address = url_impl();
    done(std::optional<Snapshot>(
        Snapshot{"image/png", address.value_or(""), fit_within(shown, cap)}));
}

void FakeWebView::release_snapshots() {
    expect_ui_thread();
    m_hold_snapshots = false;
    // The list is emptied before the first reply runs, so a reply that asks for another snapshot
    // can't change what is being walked; holding has already ended, so that one is answered at
    // once.
    for (auto& [cap, done] : std::exchange(m_held_snapshots, {})) {
        answer_snapshot(cap, done);
    }
}

void FakeWebView::expect_ui_thread() const {
    if (std::this_thread::get_id() != m_ui_thread) {
        log::ui_thread_fault("The web view \"" + label() + "\"");
    }
}

// Looks up the text planned for this operation; entries stay in the map, so the failure repeats on
// later calls. Callers run it before touching state, which leaves a failed operation without
// effect.
Status FakeWebView::check(const char* operation) const {
    expect_ui_thread();
    auto it = m_failures.find(operation);
    if (it != m_failures.end()) {
        return fail(it->second);
    }
    return success();
}

Status FakeWebView::navigate_impl(const std::string& url) {
    if (auto status = check("navigate"); !status) {
        return status;
    }
    // A new page drops the entries ahead of the current one: with a, b, c and the index at 1,
    // going to d leaves a, b, d and the index at 2. An empty history is skipped, as resizing it to
    // 1 would put a blank entry first.
    if (!m_history.empty()) {
        m_history.resize(m_index + 1);
    }
    m_history.push_back(url);
    m_index = m_history.size() - 1;
    return success();
}

Status FakeWebView::reload_impl() {
    if (auto status = check("reload"); !status) {
        return status;
    }
    ++m_reloads;
    return success();
}

Status FakeWebView::print_impl() {
    if (auto status = check("print"); !status) {
        return status;
    }
    ++m_prints;
    return success();
}

Status FakeWebView::set_zoom_impl(double factor) {
    if (auto status = check("zoom"); !status) {
        return status;
    }
    m_zoom = factor;
    return success();
}

Status FakeWebView::set_bounds_impl(const Rect& bounds) {
    if (auto status = check("set_bounds"); !status) {
        return status;
    }
    m_bounds = bounds;
    return success();
}

Status FakeWebView::set_visible_impl(bool visible) {
    if (auto status = check(visible ? "show" : "hide"); !status) {
        return status;
    }
    m_visible = visible;
    return success();
}

Status FakeWebView::focus_impl() {
    if (auto status = check("focus"); !status) {
        return status;
    }
    // Only a child view is refused; a window's own view takes the focus even while hidden.
    if (m_child && !m_visible) {
        return fail("A hidden web view cannot take the focus.");
    }
    ++m_focuses;
    return success();
}

Status FakeWebView::download_impl(const std::string& url) {
    if (auto status = check("download"); !status) {
        return status;
    }
    m_downloads.push_back(url);
    return success();
}

std::optional<std::string> FakeWebView::url_impl() const {
    expect_ui_thread();
    // The outer optional says whether an override is set, the inner one what it says, so a test
    // can also make the view report no address at all.
    if (m_url_override) {
        return *m_url_override;
    }
    if (m_history.empty()) {
        return std::nullopt;
    }
    return m_history[m_index];
}

Status FakeWebView::allow_failed_certificate_impl() {
    if (auto status = check("allow_certificate"); !status) {
        return status;
    }
    if (!m_certificate_failure) {
        return fail("The last load did not fail for its certificate.");
    }
    ++m_allowed_certificates;
    return success();
}

Status FakeWebView::go_back_impl() {
    if (auto status = check("back"); !status) {
        return status;
    }
    if (m_index > 0) {
        --m_index;
    }
    return success();
}

Status FakeWebView::go_forward_impl() {
    if (auto status = check("forward"); !status) {
        return status;
    }
    // Adding to the index, rather than subtracting from the size, keeps an empty history from
    // wrapping around to a huge number.
    if (m_index + 1 < m_history.size()) {
        ++m_index;
    }
    return success();
}

Status FakeWebView::stop_impl() {
    if (auto status = check("stop"); !status) {
        return status;
    }
    ++m_stops;
    return success();
}

Status FakeWebView::find_impl(const FindQuery& query) {
    // The name "find" covers all four search operations, so one planned failure stops them
    // together.
    if (auto status = check("find"); !status) {
        return status;
    }
    m_finds.push_back(
        query.text.empty() ? "end" : "find " + query.text + (query.match_case ? " (case)" : ""));
    return success();
}

Status FakeWebView::find_move_impl(bool forward) {
    if (auto status = check("find"); !status) {
        return status;
    }
    m_finds.push_back(forward ? "next" : "previous");
    return success();
}

Status FakeWebView::count_matches_impl(const FindQuery& query) {
    if (auto status = check("find"); !status) {
        return status;
    }
    m_finds.push_back("count " + query.text);
    return success();
}

Status FakeWebView::end_find_impl() {
    if (auto status = check("find"); !status) {
        return status;
    }
    m_finds.push_back("end");
    return success();
}

Status FakeBackend::start(App& app) {
    const auto& window = app.config().window;
    port(app).register_web_view(
        std::make_shared<FakeWebView>(window.label, WebViewConfig{}, Rect{}, false));
    port(app).notify_page_load(window.label, LoadEvent::Started);
    return success();
}

void FakeBackend::post_to_ui(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_all();
}

// Tests pred before each task, so tasks left over wait for the next pump. The deadline cuts short
// only the wait on an empty queue: a task already queued is run even when the time is up.
bool FakeBackend::pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_until(lock, deadline, [this] { return !m_queue.empty(); })) {
                return pred();
            }
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs with the mutex free, since a task may post another and would otherwise lock up.
        task();
    }
    return true;
}

void FakeBackend::pump_idle(std::chrono::milliseconds quiet) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, quiet, [this] { return !m_queue.empty(); })) {
                return;
            }
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}

bool FakeBackend::wait_for_pending(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, limit, [this, count] { return m_queue.size() >= count; });
}

Result<std::shared_ptr<WebView>> FakeBackend::create_child(App&, const std::string&,
                                                           WebViewConfig config,
                                                           const Rect& bounds) {
    if (!fail_create) {
        return fail(fail_create.error());
    }
    // Copied before the move: config is moved in the same call, and reading its label there could
    // find it already emptied.
    std::string label = config.label;
    return std::shared_ptr<WebView>(
        std::make_shared<FakeWebView>(label, std::move(config), bounds, true));
}

Status FakeBackend::destroy(WebView& view) {
    if (!fail_destroy) {
        return fail(fail_destroy.error());
    }
    destroyed.push_back(view.label());
    return success();
}

void FakeBackend::deliver(WebView& target, const std::string& event, const Json& payload) {
    events.push_back(DeliveredEvent{target.label(), event, payload});
}

void FakeBackend::window_operation(WindowOperation operation, Reply done) {
    window_operations.push_back(operation);
    switch (operation) {
        case WindowOperation::ToggleMaximize:
            maximized = !maximized;
            break;
        case WindowOperation::EnterFullScreen:
        case WindowOperation::LeaveFullScreen:
            full_screen = operation == WindowOperation::EnterFullScreen;
            break;
        // Queries return early with the current state; the changes break out to the null reply at
        // the end.
        case WindowOperation::IsMaximized:
            done(Json(maximized));
            return;
        case WindowOperation::IsFullScreen:
            done(Json(full_screen));
            return;
        default:
            break;
    }
    done(Json(nullptr));
}

Result<int> FakeBackend::create_menu(const std::vector<MenuEntry>& entries) {
    // Numbers start at 1 and aren't reused after a release, so an old number can't reach a newer
    // menu.
    int id = m_next_menu++;
    menus[id] = entries;
    return id;
}

void FakeBackend::popup_menu(int menu, const MenuAnchor& anchor, Reply done) {
    popup_anchors[menu] = anchor;
    if (popups_close_at_once) {
        done(Json(nullptr));
        return;
    }
    m_popups[menu] = std::move(done);
}

bool FakeBackend::close_popup(int menu) {
    auto it = m_popups.find(menu);
    if (it == m_popups.end()) {
        return false;
    }
    // The entry goes before the reply runs, so a reply that pops up the same menu again stores a
    // new entry that isn't erased here.
    Reply done = std::move(it->second);
    m_popups.erase(it);
    done(Json(nullptr));
    return true;
}

Status FakeBackend::release_menu(int menu) {
    if (!menus.erase(menu)) {
        return fail("That menu does not exist.");
    }
    if (auto it = m_popups.find(menu); it != m_popups.end()) {
        it->second(Json(nullptr));
        m_popups.erase(it);
    }
    return success();
}

// Handle to a pending timer: destroying it cancels the task by erasing the entry of its id. Once
// the timer has fired, the erase finds nothing. It refers to the back end, which must therefore
// outlive it.
class FakeBackend::FakeTimer final : public Timer {
public:
    FakeTimer(FakeBackend& backend, std::uint64_t id) : m_backend(backend), m_id(id) {}
    ~FakeTimer() override { m_backend.m_timers.erase(m_id); }

private:
    FakeBackend& m_backend;
    std::uint64_t m_id;
};

std::unique_ptr<Timer> FakeBackend::after(std::chrono::milliseconds delay,
                                          std::function<void()> task) {
    std::uint64_t id = m_next_timer++;
    m_timers[id] = DueTask{m_clock + delay, std::move(task)};
    return std::make_unique<FakeTimer>(*this, id);
}

// Steps from one due time to the next, so a task sees the clock at its own due time and a timer it
// sets can still run in the same pass. With timers at 10 and 30, advancing by 20 from 0 runs the
// first at 10 and stops at 20; if that task sets one 5 later, it runs at 15.
void FakeBackend::advance(std::chrono::milliseconds time) {
    auto until = m_clock + time;
    for (;;) {
        // Among equal due times the first in the map wins, which is the one with the lowest id and
        // so the one set first.
        auto next = std::min_element(
            m_timers.begin(), m_timers.end(),
            [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        if (next == m_timers.end() || next->second.due > until) {
            break;
        }
        m_clock = next->second.due;
        // A timer runs once; its handle may be let go by the task itself.
        auto task = std::move(next->second.task);
        m_timers.erase(next);
        task();
    }
    m_clock = until;
}

void FakeBackend::open_file(const std::string& path, Reply done) {
    opened_files.push_back(path);
    done(fail_desktop ? Result<Json>(Json(nullptr)) : Result<Json>(fail(fail_desktop.error())));
}

void FakeBackend::show_file(const std::string& path, Reply done) {
    shown_files.push_back(path);
    done(fail_desktop ? Result<Json>(Json(nullptr)) : Result<Json>(fail(fail_desktop.error())));
}

Result<Json> FakeBackend::call(App& app, const std::string& caller, const std::string& command,
                               const Json& args, bool from_app_origin) {
    std::optional<Result<Json>> answer;
    port(app).dispatch(caller, from_app_origin, command, args,
                       [&answer](Result<Json> result) { answer.emplace(std::move(result)); });
    // An answer given during dispatch ends the pump before it runs a task; a later one is waited
    // for while queued tasks run.
    if (!pump_until([&answer] { return answer.has_value(); })) {
        return fail("no answer");
    }
    return *answer;
}

void FakeBackend::site_icon(const std::string& page_url, SnapshotReply done) {
    auto found = site_icons.find(page_url);
    // An address without an icon gives an empty success, not a failure.
    done(found == site_icons.end() ? std::optional<Snapshot>()
                                   : std::optional<Snapshot>(found->second));
}

}  // namespace framework::testing
