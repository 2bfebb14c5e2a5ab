#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/backend.h"
#include "framework/commands.h"
#include "framework/config.h"
#include "framework/json.h"
#include "framework/result.h"
#include "framework/task_pool.h"
#include "framework/web_view.h"

namespace framework {

using PageLoadHook = std::function<void(App&, const std::string& label, LoadEvent)>;
// Told the identifier of every native activation: a key the window takes for itself (its
// accelerator's identifier) or a chosen entry of a popup menu ("menu-<menu>-<entry>").
using ActivationListener = std::function<void(App&, const std::string& identifier)>;

// A running application: the registry of web views by label, the grant, command dispatch and
// event emission. Made by AppBuilder.
class App {
public:
    App(AppConfig config, std::unique_ptr<Backend> backend, PageLoadHook page_load,
        ActivationListener activation_listener, CommandHandler commands);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const AppConfig& config() const { return m_config; }
    Backend& backend() { return *m_backend; }

    // Creates the main window; then run() spins the event loop until it is closed.
    Status start();
    int run();

    // The registry. Whether a label is known, and the labels, can be asked from any thread.
    bool has_web_view(const std::string& label) const;
    std::vector<std::string> labels() const;
    // UI thread only: a web view must never be held, nor let go, anywhere else, since the last
    // reference to go releases the native view with it.
    std::shared_ptr<WebView> web_view(const std::string& label) const;

    // UI thread only.
    Result<std::shared_ptr<WebView>> add_child_web_view(const std::string& window_label,
                                                        WebViewConfig config, const Rect& bounds);
    Status close_web_view(const std::string& label);

    // Sends an event to a web view's document if it listens for it. Never waits; from any
    // thread; failures are dropped.
    void emit_to(const std::string& label, const std::string& event, Json payload);

    // Runs fn on the UI thread (at once when already there) and answers through a one-shot
    // channel. If the task is dropped unrun, the future reports a broken promise.
    template <typename F>
    auto on_ui(F fn) -> std::future<decltype(fn())> {
        using R = decltype(fn());
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        if (on_ui_thread()) {
            promise->set_value(fn());
        } else {
            post_to_ui([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
        }
        return future;
    }
    // Like on_ui, for one web view: the closure is dropped unanswered when the view is gone by
    // the time it runs.
    template <typename F>
    auto on_web_view(const std::string& label, F fn)
        -> std::future<decltype(fn(std::declval<WebView&>()))> {
        using R = decltype(fn(std::declval<WebView&>()));
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        auto task = [this, label, promise, fn = std::move(fn)]() mutable {
            if (auto view = web_view(label)) {
                promise->set_value(fn(*view));
            }
        };
        if (on_ui_thread()) {
            task();
        } else {
            post_to_ui(std::move(task));
        }
        return future;
    }
    void post_to_ui(std::function<void()> task);
    // UI thread only: runs task there from the event loop, never inside this call; dropped
    // unrun when the application ends first.
    void later_on_ui(std::function<void()> task);
    bool on_ui_thread() const;
    // UI thread only: task runs there once delay has passed, unless the timer goes first.
    std::unique_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> task) {
        return m_backend->after(delay, std::move(task));
    }

    // Whether the document of a web view listens for an event.
    bool listens(const std::string& label, const std::string& event) const;

    // The framework's own commands, as the bridge names them; all go through the grant.
    static const std::vector<std::string>& builtin_commands();

private:
    // What a back end reports, through its BackendPort alone; UI thread only.
    friend class BackendPort;
    void register_web_view(std::shared_ptr<WebView> view);
    void unregister_web_view(const std::string& label);
    // The arguments are moved along, never copied: a copy would walk the whole value.
    void dispatch(const std::string& caller, bool from_app_origin, const std::string& command,
                  Json args, Reply reply);
    void notify_page_load(const std::string& label, LoadEvent event);
    void notify_menu_choice(int menu, int entry);
    void notify_accelerator(const std::string& identifier);
    void forget_document(const std::string& label);

    std::optional<std::string> refusal(const std::string& caller, bool from_app_origin,
                                       const std::string& command) const;
    void run_builtin(const std::string& caller, const std::string& command, const Json& args,
                     Reply reply);
    void activate(const std::string& identifier);
    void settle(std::uint64_t ticket, Result<Json> result);

    AppConfig m_config;
    std::unique_ptr<Backend> m_backend;
    PageLoadHook m_page_load;
    ActivationListener m_activation_listener;
    CommandHandler m_commands;

    // Replies of pooled and deferred commands, by ticket. UI thread only: a worker carries the
    // ticket and hands back the result, so that a reply (and the native object behind it) is
    // answered and let go on the UI thread alone, even when the application ends first.
    std::map<std::uint64_t, Reply> m_waiting;
    std::uint64_t m_next_ticket = 1;
    // Gone with the application, so that a deferred command's answer that comes later is dropped.
    std::shared_ptr<char> m_alive = std::make_shared<char>();

    // Tasks for the UI thread wait here, not in the back end, so that an application that ends
    // with tasks still queued can drop them and release the workers waiting on their answers.
    struct UiQueue {
        std::mutex mutex;
        std::deque<std::function<void()>> tasks;
        bool closed = false;
    };
    std::shared_ptr<UiQueue> m_ui_queue = std::make_shared<UiQueue>();

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<WebView>> m_views;
    std::set<std::pair<std::string, std::string>> m_listeners;
    std::map<int, std::string> m_menu_owner;

    // Last, so that its workers stop before anything they might touch goes away.
    TaskPool m_pool;
};

// Assembles an application: the hooks and the command handler, then the configuration.
class AppBuilder {
public:
    AppBuilder& on_page_load(PageLoadHook hook) {
        m_page_load = std::move(hook);
        return *this;
    }
    AppBuilder& on_activation(ActivationListener listener) {
        m_activation_listener = std::move(listener);
        return *this;
    }
    AppBuilder& commands(CommandHandler handler) {
        m_commands = std::move(handler);
        return *this;
    }
    std::unique_ptr<App> build(AppConfig config, std::unique_ptr<Backend> backend) {
        return std::make_unique<App>(std::move(config), std::move(backend), std::move(m_page_load),
                                     std::move(m_activation_listener), std::move(m_commands));
    }

private:
    PageLoadHook m_page_load;
    ActivationListener m_activation_listener;
    CommandHandler m_commands;
};

}  // namespace framework
