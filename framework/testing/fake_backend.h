#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/backend.h"

namespace framework::testing {

// An in-memory web view: a history list, a zoom, bounds and visibility, and failures on demand.
// Like a native one it lives on the UI thread (the thread that made it): any use elsewhere, its
// end included, is reported as the real back end reports it.
class FakeWebView final : public WebView {
public:
    FakeWebView(std::string label, WebViewConfig config, Rect bounds, bool child);
    ~FakeWebView() override;

    const WebViewConfig& config() const { return m_config; }
    // Whether it was added to a window, as page views are, rather than being a window's own.
    bool child() const { return m_child; }
    bool visible() const { return m_visible; }
    const Rect& bounds() const { return m_bounds; }
    double zoom() const { return m_zoom; }
    int reloads() const { return m_reloads; }
    int prints() const { return m_prints; }
    int stops() const { return m_stops; }
    int focuses() const { return m_focuses; }
    const std::vector<std::string>& history() const { return m_history; }
    // The searches asked of it, in order: "find TEXT", "find TEXT (case)", "next", "previous",
    // "count TEXT", "end".
    const std::vector<std::string>& finds() const { return m_finds; }
    // Makes the named operation ("navigate", "show", "hide", "set_bounds", "zoom", "reload",
    // "print", "back", ...) fail with the text from now on.
    void fail_with(const std::string& operation, std::string text) {
        m_failures[operation] = std::move(text);
    }
    void set_url(std::optional<std::string> url) { m_url_override = std::move(url); }
    // Snapshots wait unanswered until released, or until the view goes (which fails them).
    void hold_snapshots() { m_hold_snapshots = true; }
    void release_snapshots();
    std::size_t held_snapshots() const { return m_held_snapshots.size(); }
    // The addresses WebView::download was asked to save, in order.
    const std::vector<std::string>& downloads() const { return m_downloads; }
    // The user made a gesture in the view, that take_gesture will find while the view is shown.
    void gesture(Gesture kind) { m_gestures[static_cast<int>(kind)] = true; }
    // Whether the last failed load was refused for its certificate, as the engine would say.
    void set_certificate_failure(bool failed) { m_certificate_failure = failed; }
    int allowed_certificates() const { return m_allowed_certificates; }

private:
    void expect_ui_thread() const;
    Status check(const char* operation) const;
    Status navigate_impl(const std::string& url) override;
    Status reload_impl() override;
    Status print_impl() override;
    Status set_zoom_impl(double factor) override;
    Status set_bounds_impl(const Rect& bounds) override;
    Status set_visible_impl(bool visible) override;
    Status focus_impl() override;
    Status download_impl(const std::string& url) override;
    std::optional<std::string> url_impl() const override;
    bool take_gesture_impl(Gesture kind) override {
        expect_ui_thread();
        bool made = m_gestures[static_cast<int>(kind)] && m_visible;
        m_gestures[static_cast<int>(kind)] = false;
        return made;
    }
    Status go_back_impl() override;
    Status go_forward_impl() override;
    Status stop_impl() override;
    Status find_impl(const FindQuery& query) override;
    Status find_move_impl(bool forward) override;
    Status count_matches_impl(const FindQuery& query) override;
    Status end_find_impl() override;
    bool can_go_back_impl() const override {
        expect_ui_thread();
        return m_index > 0;
    }
    bool can_go_forward_impl() const override {
        expect_ui_thread();
        return m_index + 1 < m_history.size();
    }
    // The picture is the view's bounds fitted within the cap; its bytes name the address shown.
    void snapshot_impl(PixelSize cap, SnapshotReply done) override;
    void answer_snapshot(PixelSize cap, const SnapshotReply& done);
    Status allow_failed_certificate_impl() override;

    std::thread::id m_ui_thread = std::this_thread::get_id();
    WebViewConfig m_config;
    Rect m_bounds;
    bool m_child;
    bool m_visible = true;
    double m_zoom = 1;
    int m_reloads = 0;
    int m_prints = 0;
    int m_stops = 0;
    int m_focuses = 0;
    bool m_certificate_failure = false;
    int m_allowed_certificates = 0;
    std::vector<std::string> m_history;
    std::vector<std::string> m_finds;
    std::size_t m_index = 0;
    std::optional<std::optional<std::string>> m_url_override;
    std::map<std::string, std::string> m_failures;
    bool m_hold_snapshots = false;
    std::vector<std::pair<PixelSize, SnapshotReply>> m_held_snapshots;
    std::vector<std::string> m_downloads;
    bool m_gestures[2] = {false, false};
};

struct DeliveredEvent {
    std::string label;
    std::string event;
    Json payload;
};

// A back end without a display. The thread that makes it is the UI thread; posted tasks wait
// in a queue until the test pumps it.
class FakeBackend final : public Backend {
public:
    FakeBackend() : m_ui_thread(std::this_thread::get_id()) {}

    Status start(App& app) override;
    int run() override { return 0; }
    void post_to_ui(std::function<void()> task) override;
    void post_to_ui_later(std::function<void()> task) override { post_to_ui(std::move(task)); }
    bool on_ui_thread() const override { return std::this_thread::get_id() == m_ui_thread; }
    Result<std::shared_ptr<WebView>> create_child(App& app, const std::string& window_label,
                                                  WebViewConfig config,
                                                  const Rect& bounds) override;
    Status destroy(WebView& view) override;
    void deliver(WebView& target, const std::string& event, const Json& payload) override;
    void window_operation(WindowOperation operation, Reply done) override;
    Result<int> create_menu(const std::vector<MenuEntry>& entries) override;
    void popup_menu(int menu, const MenuAnchor& anchor, Reply done) override;
    Status release_menu(int menu) override;
    std::unique_ptr<Timer> after(std::chrono::milliseconds delay,
                                 std::function<void()> task) override;
    std::string download_folder() const override { return download_folder_path; }
    void open_file(const std::string& path, Reply done) override;
    void show_file(const std::string& path, Reply done) override;
    // Answers from site_icons, at once.
    void site_icon(const std::string& page_url, SnapshotReply done) override;

    // Moves the timers' clock on, running on this thread every timer that falls due, in order.
    void advance(std::chrono::milliseconds time);
    std::size_t pending_timers() const { return m_timers.size(); }

    // Runs posted tasks until pred holds or the time is up; true when it holds.
    bool pump_until(const std::function<bool()>& pred,
                    std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Runs every task posted so far, and those they post, once the queue stays empty briefly.
    void pump_idle(std::chrono::milliseconds quiet = std::chrono::milliseconds(20));
    // Waits, without running anything, until at least count tasks are queued.
    bool wait_for_pending(std::size_t count,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Settles the pending popup of a menu, as closing the native menu would.
    bool close_popup(int menu);

    // What tests playing the platform report to the application: loads, keys, menu choices,
    // calls and views gone.
    using Backend::port;

    // A script-to-host call from the document of a web view, answered synchronously.
    Result<Json> call(App& app, const std::string& caller, const std::string& command,
                      const Json& args, bool from_app_origin = true);

    std::vector<DeliveredEvent> events;
    std::vector<std::string> destroyed;
    std::vector<WindowOperation> window_operations;
    std::map<int, std::vector<MenuEntry>> menus;
    bool maximized = false;
    bool full_screen = false;
    Status fail_create = success();
    Status fail_destroy = success();
    // Popups settle as soon as they open, as if the user dismissed them at once.
    bool popups_close_at_once = false;
    std::map<int, MenuAnchor> popup_anchors;
    std::string download_folder_path;
    // The files the desktop was asked to open and to show, and how it answers.
    std::vector<std::string> opened_files;
    std::vector<std::string> shown_files;
    Status fail_desktop = success();
    // The icons the profile keeps, by page address.
    std::map<std::string, Snapshot> site_icons;

private:
    class FakeTimer;
    struct DueTask {
        std::chrono::milliseconds due;
        std::function<void()> task;
    };

    std::thread::id m_ui_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::map<int, Reply> m_popups;
    int m_next_menu = 1;
    std::chrono::milliseconds m_clock{0};
    std::map<std::uint64_t, DueTask> m_timers;
    std::uint64_t m_next_timer = 1;
};

}  // namespace framework::testing
