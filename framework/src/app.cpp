/*
 * Routes commands from web views to the window back end or to the application's own handlers, and
 * sends events back to the documents. A call enters through dispatch, which checks the
 * capabilities, then runs a built-in, runs a handler at once, or parks the reply under a ticket
 * until settle delivers the answer. Views, listeners and menu owners sit under m_mutex, while
 * tickets carry no lock and belong to the UI thread. Work from other threads comes back through
 * post_to_ui and its queue, which the destructor closes before it stops the pool and answers what
 * still waits.
 */
#include "framework/app.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "framework/args.h"
#include "framework/log.h"

namespace framework {
namespace {

constexpr const char* kListen = "event.listen";
constexpr const char* kUnlisten = "event.unlisten";
constexpr const char* kMenuCreate = "menu.create";
constexpr const char* kMenuPopup = "menu.popup";
constexpr const char* kResourceClose = "resource.close";
constexpr const char* kWindowClose = "window.close";
constexpr const char* kWindowMinimize = "window.minimize";
constexpr const char* kWindowToggleMaximize = "window.toggle_maximize";
// Runs the same operation as window.toggle_maximize, but capabilities match on the name, so each
// of the two has to be granted separately.
constexpr const char* kWindowInternalToggleMaximize = "window.internal_toggle_maximize";
constexpr const char* kWindowIsMaximized = "window.is_maximized";
constexpr const char* kWindowStartDragging = "window.start_dragging";
constexpr const char* kWindowEnterFullScreen = "window.enter_full_screen";
constexpr const char* kWindowLeaveFullScreen = "window.leave_full_screen";
constexpr const char* kWindowIsFullScreen = "window.is_full_screen";

// Delivered to the document that owns a menu when one of its entries is chosen.
constexpr const char* kMenuChoiceEvent = "framework:menu-choice";

constexpr const char* kClosing = "The application is closing.";

// A native menu of many thousand entries takes the UI thread for minutes to build; no menu a
// person reads comes near this.
constexpr std::size_t kMaxMenuEntries = 1000;

// Turns anything a command throws into a failed result, so that the caller still gets its reply.
// The pool's worker loop catches nothing, and an exception leaving a worker thread would end the
// process.
CommandResult run_guarded(const CommandFn& fn, const Invocation& invocation) {
    try {
        return fn(invocation);
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("The command failed.");
    }
}

// One bad entry fails the whole list, so no menu is built from part of it. The count is checked
// before anything is reserved or copied, and an empty array passes as an empty list.
Result<std::vector<MenuEntry>> read_menu_entries(const Json& args) {
    auto it = args.is_object() ? args.find("entries") : args.end();
    if (it == args.end() || !it->is_array()) {
        return fail("Invalid argument \"entries\": expected an array of menu entries.");
    }
    if (it->size() > kMaxMenuEntries) {
        return fail("Invalid argument \"entries\": a menu holds at most " +
                    std::to_string(kMaxMenuEntries) + " entries.");
    }
    std::vector<MenuEntry> entries;
    entries.reserve(it->size());
    for (const Json& item : *it) {
        if (!item.is_object()) {
            return fail("Invalid menu entry: expected an object.");
        }
        MenuEntry entry;
        auto separator = item.find("separator");
        // A separator needs no text, and its other fields go unread: {"separator": true} is
        // complete by itself. With false or null the entry is read as an ordinary one and must
        // have a text.
        if (separator != item.end() && !separator->is_null()) {
            if (!separator->is_boolean()) {
                return fail("Invalid argument \"separator\": expected true or false.");
            }
            if (separator->get<bool>()) {
                entry.kind = MenuEntry::Kind::Separator;
                entries.push_back(entry);
                continue;
            }
        }
        auto text = args::read_string(item, "text");
        if (!text) {
            return fail(text.error());
        }
        entry.text = *text;
        auto enabled = item.find("enabled");
        if (enabled != item.end() && !enabled->is_null()) {
            if (!enabled->is_boolean()) {
                return fail("Invalid argument \"enabled\": expected true or false.");
            }
            entry.enabled = enabled->get<bool>();
        }
        auto checked = item.find("checked");
        if (checked != item.end() && !checked->is_null()) {
            if (!checked->is_boolean()) {
                return fail("Invalid argument \"checked\": expected true or false.");
            }
            // The presence of a boolean makes the entry a check item, not its value: {"text":
            // "Wrap", "checked": false} becomes an unticked Check entry, while null or no field
            // leaves the kind as it was.
            entry.kind = MenuEntry::Kind::Check;
            entry.checked = checked->get<bool>();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A missing or null "at" gives the default anchor unchanged, and only a given point clears
// at_pointer. Finiteness is tested besides the distance because NaN compares false with any bound
// and would pass the distance test alone.
Result<MenuAnchor> read_anchor(const Json& args) {
    MenuAnchor anchor;
    auto it = args.is_object() ? args.find("at") : args.end();
    if (it == args.end() || it->is_null()) {
        return anchor;
    }
    auto x = it->is_object() ? it->find("x") : it->end();
    auto y = it->is_object() ? it->find("y") : it->end();
    if (!it->is_object() || x == it->end() || y == it->end() || !x->is_number() ||
        !y->is_number()) {
        return fail("Invalid argument \"at\": expected an object with the numbers x and y.");
    }
    anchor.at_pointer = false;
    anchor.x = x->get<double>();
    anchor.y = y->get<double>();
    // No screen reaches this far from the window; a point beyond it is a fault of the caller.
    if (!std::isfinite(anchor.x) || !std::isfinite(anchor.y) ||
        std::fabs(anchor.x) > MenuAnchor::kMaxDistance ||
        std::fabs(anchor.y) > MenuAnchor::kMaxDistance) {
        return fail(
            "Invalid argument \"at\": x and y must be finite and at most 32768 from the "
            "window's corner.");
    }
    return anchor;
}

}  // namespace

App::App(AppConfig config, std::unique_ptr<Backend> backend, PageLoadHook page_load,
         ActivationListener activation_listener, CommandHandler commands)
    : m_config(std::move(config)),
      m_backend(std::move(backend)),
      m_page_load(std::move(page_load)),
      m_activation_listener(std::move(activation_listener)),
      m_commands(std::move(commands)) {}

App::~App() {
    // The event loop is over: what it never ran is dropped here, which breaks the promises that
    // pooled commands wait on, so the workers finish and the pool can stop.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_ui_queue->mutex);
        m_ui_queue->closed = true;
        dropped.swap(m_ui_queue->tasks);
    }
    dropped.clear();
    // Joins the workers, so no pooled command still runs on this object afterwards. A worker that
    // finishes now finds the queue closed in post_to_ui, and its result is dropped while its
    // ticket stays in m_waiting.
    m_pool.stop();
    // What the workers could no longer hand back is answered here, on the UI thread.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& [ticket, reply] : waiting) {
        reply(fail(kClosing));
    }
}

Status App::start() {
    auto started = m_backend->start(*this);
    if (started) {
        log::info(m_config.product_name + " " + m_config.version + " (" + m_config.identifier +
                  ") started.");
    } else {
        log::info("Start-up failed: " + started.error());
    }
    return started;
}

int App::run() {
    return m_backend->run();
}

const std::vector<std::string>& App::builtin_commands() {
    static const std::vector<std::string> names = {
        kListen,
        kUnlisten,
        kMenuCreate,
        kMenuPopup,
        kResourceClose,
        kWindowClose,
        kWindowMinimize,
        kWindowToggleMaximize,
        kWindowInternalToggleMaximize,
        kWindowIsMaximized,
        kWindowStartDragging,
        kWindowEnterFullScreen,
        kWindowLeaveFullScreen,
        kWindowIsFullScreen,
    };
    return names;
}

bool App::has_web_view(const std::string& label) const {
    std::lock_guard lock(m_mutex);
    return m_views.count(label) != 0;
}

// Meant for the UI thread: a call from elsewhere is reported through ui_thread_fault, which also
// asserts, and the lookup goes on where asserts are compiled out.
std::shared_ptr<WebView> App::web_view(const std::string& label) const {
    if (!on_ui_thread()) {
        log::ui_thread_fault("The web view \"" + label + "\"");
    }
    std::lock_guard lock(m_mutex);
    auto it = m_views.find(label);
    return it == m_views.end() ? nullptr : it->second;
}

std::vector<std::string> App::labels() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    result.reserve(m_views.size());
    for (const auto& [label, view] : m_views) {
        result.push_back(label);
    }
    return result;
}

void App::register_web_view(std::shared_ptr<WebView> view) {
    std::lock_guard lock(m_mutex);
    m_views[view->label()] = std::move(view);
}

void App::unregister_web_view(const std::string& label) {
    {
        std::lock_guard lock(m_mutex);
        m_views.erase(label);
    }
    forget_document(label);
}

// The new label must be free, as register_web_view would otherwise replace the view that holds it.
// The checks run before the back end is asked, so a refused call creates nothing.
Result<std::shared_ptr<WebView>> App::add_child_web_view(const std::string& window_label,
                                                         WebViewConfig config, const Rect& bounds) {
    if (config.label.empty()) {
        return fail("A web view needs a label.");
    }
    if (has_web_view(config.label)) {
        return fail("A web view labelled \"" + config.label + "\" already exists.");
    }
    if (!has_web_view(window_label)) {
        return fail("There is no window labelled \"" + window_label + "\".");
    }
    auto view = m_backend->create_child(*this, window_label, std::move(config), bounds);
    if (!view) {
        return view;
    }
    register_web_view(*view);
    return view;
}

Status App::close_web_view(const std::string& label) {
    // This shared pointer keeps the view alive after unregister_web_view drops the map's copy, so
    // destroy still gets a valid object.
    auto view = web_view(label);
    if (!view) {
        return fail("There is no web view labelled \"" + label + "\".");
    }
    // Forget it first, so that nothing reaches a view that is on its way out.
    unregister_web_view(label);
    return m_backend->destroy(*view);
}

void App::post_to_ui(std::function<void()> task) {
    {
        std::lock_guard lock(m_ui_queue->mutex);
        if (m_ui_queue->closed) {
            return;
        }
        m_ui_queue->tasks.push_back(std::move(task));
    }
    // One run of the queue's front per posted task keeps them in order.
    m_backend->post_to_ui([queue = m_ui_queue] {
        std::function<void()> next;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->tasks.empty()) {
                return;
            }
            next = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        next();
    });
}

// The task travels inside the closure and not in the queue, so the destructor cannot drop it. The
// closed flag is what keeps it from running against a destroyed App.
void App::later_on_ui(std::function<void()> task) {
    m_backend->post_to_ui_later([queue = m_ui_queue, task = std::move(task)] {
        {
            std::lock_guard lock(queue->mutex);
            if (queue->closed) {
                return;
            }
        }
        task();
    });
}

bool App::on_ui_thread() const {
    return m_backend->on_ui_thread();
}

bool App::listens(const std::string& label, const std::string& event) const {
    std::lock_guard lock(m_mutex);
    return m_listeners.count({label, event}) != 0;
}

// Drops what a document set up while its view stays registered. Menu ids are gathered and their
// owner entries erased under the lock, and the back end is called only after its release, so
// m_mutex is not held across that call.
void App::forget_document(const std::string& label) {
    std::vector<int> menus;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_listeners.begin(); it != m_listeners.end();) {
            it = it->first == label ? m_listeners.erase(it) : std::next(it);
        }
        for (auto it = m_menu_owner.begin(); it != m_menu_owner.end();) {
            if (it->second == label) {
                menus.push_back(it->first);
                it = m_menu_owner.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Nothing could close them any more: the document that held their handles is gone.
    for (int menu : menus) {
        (void)m_backend->release_menu(menu);
    }
}

// Off the UI thread the call posts itself and returns at once. Whether the document listens is
// decided when the event is delivered, not when it is emitted, so a listener removed in between
// gets nothing.
void App::emit_to(const std::string& label, const std::string& event, Json payload) {
    if (!on_ui_thread()) {
        post_to_ui([this, label, event, payload = std::move(payload)]() mutable {
            emit_to(label, event, std::move(payload));
        });
        return;
    }
    if (!listens(label, event)) {
        return;
    }
    if (auto view = web_view(label)) {
        m_backend->deliver(*view, event, payload);
    }
}

void App::notify_page_load(const std::string& label, LoadEvent event) {
    if (m_page_load) {
        m_page_load(*this, label, event);
    }
}

void App::activate(const std::string& identifier) {
    if (m_activation_listener) {
        m_activation_listener(*this, identifier);
    }
}

void App::notify_accelerator(const std::string& identifier) {
    activate(identifier);
}

// The owner is copied under the lock and the view looked up afterwards, because web_view takes
// m_mutex too. Choosing entry 1 of menu 3 gives the listener "menu-3-1" and the owning document
// {"menu": 3, "entry": 1}. That event skips the listens check, and a menu without an owner reaches
// only the listener.
void App::notify_menu_choice(int menu, int entry) {
    // Every native activation reaches the application's listener, the popup menus' own
    // generated identifiers included.
    activate("menu-" + std::to_string(menu) + "-" + std::to_string(entry));
    std::string owner;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_menu_owner.find(menu);
        if (it != m_menu_owner.end()) {
            owner = it->second;
        }
    }
    if (auto view = owner.empty() ? nullptr : web_view(owner)) {
        m_backend->deliver(*view, kMenuChoiceEvent, Json{{"menu", menu}, {"entry", entry}});
    }
}

// Returns the reason for refusing, or nothing when the call may go on. The web view and the
// command must stand in the same capability: if one grants "main" the command menu.create and
// another grants "side" window.close, "main" still cannot close the window. An origin outside the
// application is refused even where a capability matches.
std::optional<std::string> App::refusal(const std::string& caller, bool from_app_origin,
                                        const std::string& command) const {
    bool granted = false;
    for (const auto& capability : m_config.capabilities) {
        if (capability.web_views.count(caller) && capability.commands.count(command)) {
            granted = true;
            break;
        }
    }
    if (!granted) {
        return "The command \"" + command + "\" is not allowed for the web view \"" + caller +
               "\".";
    }
    if (!from_app_origin) {
        return "The command \"" + command + "\" is allowed only for documents of the application.";
    }
    return std::nullopt;
}

// Each path calls the reply, hands it to run_builtin or stores it under a ticket. The permission
// check comes first, so a caller without a grant cannot learn from the answer whether a command
// exists. Must run on the UI thread, as it touches m_next_ticket and m_waiting without a lock.
void App::dispatch(const std::string& caller, bool from_app_origin, const std::string& command,
                   Json args, Reply reply) {
    // A failure text names no argument, so the log can keep it.
    reply = [command, caller, reply = std::move(reply)](Result<Json> result) {
        if (!result) {
            log::debug("The command \"" + command + "\" from \"" + caller +
                       "\" failed: " + result.error());
        }
        reply(std::move(result));
    };
    if (auto why = refusal(caller, from_app_origin, command)) {
        reply(fail(*why));
        return;
    }
    const auto& builtins = builtin_commands();
    if (std::find(builtins.begin(), builtins.end(), command) != builtins.end()) {
        run_builtin(caller, command, args, std::move(reply));
        return;
    }
    const CommandHandler::Entry* entry = m_commands.find(command);
    if (!entry) {
        reply(fail("Unknown command \"" + command + "\"."));
        return;
    }
    if (entry->execution == Execution::Immediate) {
        reply(run_guarded(entry->fn, Invocation{*this, caller, args}));
        return;
    }
    if (entry->execution == Execution::Deferred) {
        std::uint64_t ticket = m_next_ticket++;
        // Stored before the handler starts, because it may answer before it returns. The handler
        // gets only a function that knows the ticket, so a second answer finds nothing in settle
        // and is ignored.
        m_waiting.emplace(ticket, std::move(reply));
        Reply later = [this, alive = std::weak_ptr<char>(m_alive), ticket](Result<Json> result) {
            // Tested before anything touches this: the handler can keep the function longer than
            // the App lives, and m_alive expires with it.
            if (alive.expired()) {
                return;
            }
            if (!on_ui_thread()) {
                log::ui_thread_fault("The answer of a deferred command");
                return;
            }
            settle(ticket, std::move(result));
        };
        try {
            entry->deferred(Invocation{*this, caller, args}, std::move(later));
        } catch (const std::exception& error) {
            settle(ticket, fail(error.what()));
        } catch (...) {
            settle(ticket, fail("The command failed."));
        }
        return;
    }
    // The remaining case runs on the pool. The worker carries the ticket and not the reply, so the
    // reply is run on the UI thread, by settle or by the destructor. Handler, caller and arguments
    // are captured by value, since dispatch may have returned before the worker is done with them.
    std::uint64_t ticket = m_next_ticket++;
    m_waiting.emplace(ticket, std::move(reply));
    m_pool.post([this, fn = entry->fn, caller, args = std::move(args), ticket] {
        auto result = run_guarded(fn, Invocation{*this, caller, args});
        post_to_ui([this, ticket, result = std::move(result)]() mutable {
            settle(ticket, std::move(result));
        });
    });
}

void App::settle(std::uint64_t ticket, Result<Json> result) {
    auto it = m_waiting.find(ticket);
    if (it == m_waiting.end()) {
        return;
    }
    // Taken out and erased before it runs, so that a reply which leads to another dispatch or
    // settle meets a map without this ticket.
    Reply reply = std::move(it->second);
    m_waiting.erase(it);
    reply(std::move(result));
}

void App::run_builtin(const std::string& caller, const std::string& command, const Json& args,
                      Reply reply) {
    if (command == kListen || command == kUnlisten) {
        auto event = args::read_string(args, "event");
        if (!event) {
            reply(fail(event.error()));
            return;
        }
        std::lock_guard lock(m_mutex);
        if (command == kListen) {
            m_listeners.insert({caller, *event});
        } else {
            m_listeners.erase({caller, *event});
        }
        reply(Json(nullptr));
        return;
    }
    if (command == kMenuCreate) {
        auto entries = read_menu_entries(args);
        if (!entries) {
            reply(fail(entries.error()));
            return;
        }
        auto menu = m_backend->create_menu(*entries);
        if (!menu) {
            reply(fail(menu.error()));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_menu_owner[*menu] = caller;
        }
        reply(Json(*menu));
        return;
    }
    if (command == kMenuPopup || command == kResourceClose) {
        auto menu = args::read_u32(args, command == kMenuPopup ? "menu" : "resource");
        if (!menu) {
            reply(fail(menu.error()));
            return;
        }
        // Menus are numbered by the back end's int; a larger number names none of them.
        if (*menu > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            reply(fail("That menu does not exist."));
            return;
        }
        // The check above makes this cast exact; 4294967295 would otherwise become -1, while
        // 2147483647 is the highest number let through.
        int id = static_cast<int>(*menu);
        {
            std::lock_guard lock(m_mutex);
            auto it = m_menu_owner.find(id);
            // An unknown menu and another view's menu get the same answer. For a close, the entry
            // is erased under the same lock as the check, so a second close finds no owner and
            // does not release the menu twice.
            if (it == m_menu_owner.end() || it->second != caller) {
                reply(fail("That menu does not exist."));
                return;
            }
            if (command == kResourceClose) {
                m_menu_owner.erase(it);
            }
        }
        if (command == kResourceClose) {
            auto status = m_backend->release_menu(id);
            reply(status ? Result<Json>(Json(nullptr)) : Result<Json>(fail(status.error())));
            return;
        }
        auto anchor = read_anchor(args);
        if (!anchor) {
            reply(fail(anchor.error()));
            return;
        }
        m_backend->popup_menu(id, *anchor, std::move(reply));
        return;
    }
    // window.close matches no branch below and keeps this initial value. A new window command
    // without its own branch would therefore close the window.
    WindowOperation operation = WindowOperation::Close;
    if (command == kWindowMinimize) {
        operation = WindowOperation::Minimize;
    } else if (command == kWindowToggleMaximize || command == kWindowInternalToggleMaximize) {
        operation = WindowOperation::ToggleMaximize;
    } else if (command == kWindowIsMaximized) {
        operation = WindowOperation::IsMaximized;
    } else if (command == kWindowStartDragging) {
        operation = WindowOperation::StartDragging;
    } else if (command == kWindowEnterFullScreen) {
        operation = WindowOperation::EnterFullScreen;
    } else if (command == kWindowLeaveFullScreen) {
        operation = WindowOperation::LeaveFullScreen;
    } else if (command == kWindowIsFullScreen) {
        operation = WindowOperation::IsFullScreen;
    }
    m_backend->window_operation(operation, std::move(reply));
}

}  // namespace framework

namespace framework {

// The port a back end uses to reach the App. Each method forwards unchanged to the one of the same
// name, so the thread rules are those of App, and the port must not be used after the App is gone.
void BackendPort::register_web_view(std::shared_ptr<WebView> view) const {
    m_app->register_web_view(std::move(view));
}

void BackendPort::unregister_web_view(const std::string& label) const {
    m_app->unregister_web_view(label);
}

void BackendPort::dispatch(const std::string& caller, bool from_app_origin,
                           const std::string& command, Json args, Reply reply) const {
    m_app->dispatch(caller, from_app_origin, command, std::move(args), std::move(reply));
}

void BackendPort::notify_page_load(const std::string& label, LoadEvent event) const {
    m_app->notify_page_load(label, event);
}

void BackendPort::notify_menu_choice(int menu, int entry) const {
    m_app->notify_menu_choice(menu, entry);
}

void BackendPort::notify_accelerator(const std::string& identifier) const {
    m_app->notify_accelerator(identifier);
}

void BackendPort::forget_document(const std::string& label) const {
    m_app->forget_document(label);
}

}  // namespace framework
