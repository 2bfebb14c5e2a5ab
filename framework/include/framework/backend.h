#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/commands.h"
#include "framework/geometry.h"
#include "framework/json.h"
#include "framework/result.h"
#include "framework/web_view.h"

namespace framework {

class App;

enum class WindowOperation {
    Minimize,
    ToggleMaximize,
    IsMaximized,
    Close,
    StartDragging,
    // The window fills the screen with nothing of the system's around it, or leaves that.
    EnterFullScreen,
    LeaveFullScreen,
    IsFullScreen,
};

// Told to the window's own document, when it listens, as the user or the system asks the window to
// close (its frame's close button, the window manager's key), with a null payload. The window
// goes once the document's handlers have run, or after kCloseWait if they have not: a document
// that hangs never keeps it. A close the document asks for itself tells it nothing.
inline constexpr const char* kWindowClosingEvent = "framework:window-closing";
inline constexpr std::chrono::milliseconds kCloseWait{1000};

struct MenuEntry {
    enum class Kind { Separator, Text, Check };
    Kind kind = Kind::Text;
    std::string text;
    bool enabled = true;
    bool checked = false;
};

// A point in the shell document's CSS pixels, or the pointer's position when absent.
struct MenuAnchor {
    // How far from the window's corner, in either direction, a point may lie.
    static constexpr double kMaxDistance = 32768;
    bool at_pointer = true;
    double x = 0;
    double y = 0;
};

// A callback waiting for its time on the UI thread; letting go of it first cancels it.
class Timer {
public:
    virtual ~Timer() = default;
};

// How a back end tells the application it serves what happened natively. Only a back end makes
// one (Backend::port), so that what merely uses an App cannot pose as its platform. UI thread
// only.
class BackendPort {
public:
    void register_web_view(std::shared_ptr<WebView> view) const;
    void unregister_web_view(const std::string& label) const;
    // A script-to-host call: a command name and JSON arguments from the document of a web view.
    // from_app_origin says whether that document is of the application's own origin. The
    // arguments are moved along, never copied: a copy would walk the whole value.
    void dispatch(const std::string& caller, bool from_app_origin, const std::string& command,
                  Json args, Reply reply) const;
    void notify_page_load(const std::string& label, LoadEvent event) const;
    // An entry of a popup menu was chosen: the activation listener and the menu's document hear.
    void notify_menu_choice(int menu, int entry) const;
    // One of the configured accelerators was pressed.
    void notify_accelerator(const std::string& identifier) const;
    // The document of a web view is gone (a new one is loading, or the view itself went): what it
    // listened for is dropped and the native menus it made are released.
    void forget_document(const std::string& label) const;

private:
    friend class Backend;
    explicit BackendPort(App& app) : m_app(&app) {}
    App* m_app;
};

// What a platform supplies to the framework core. The core keeps the registry, the grant and
// the command dispatch; a back end only makes and drives native things. Everything but
// post_to_ui and on_ui_thread is called on the UI thread.
class Backend {
public:
    virtual ~Backend() = default;

    // Creates the main window with its own web view, registered with the app under the window's
    // label, and starts loading its content.
    virtual Status start(App& app) = 0;
    // Runs the event loop until the main window is gone.
    virtual int run() = 0;

    virtual void post_to_ui(std::function<void()> task) = 0;
    // Like post_to_ui, from the UI thread, but never runs the task inside this call.
    virtual void post_to_ui_later(std::function<void()> task) = 0;
    virtual bool on_ui_thread() const = 0;

    // Builds a child web view of a window, placed at bounds and visible.
    virtual Result<std::shared_ptr<WebView>> create_child(App& app, const std::string& window_label,
                                                          WebViewConfig config,
                                                          const Rect& bounds) = 0;
    virtual Status destroy(WebView& view) = 0;

    // Hands an event to the document of a web view; never waits.
    virtual void deliver(WebView& target, const std::string& event, const Json& payload) = 0;

    // Settles once the window manager has applied the change (or at once for queries).
    virtual void window_operation(WindowOperation operation, Reply done) = 0;

    // Native popup menus. Activation of an entry is reported through
    // BackendPort::notify_menu_choice; done settles once the menu has closed.
    virtual Result<int> create_menu(const std::vector<MenuEntry>& entries) = 0;
    virtual void popup_menu(int menu, const MenuAnchor& anchor, Reply done) = 0;
    virtual Status release_menu(int menu) = 0;

    // Runs task on the UI thread once delay has passed, unless the timer is let go first.
    virtual std::unique_ptr<Timer> after(std::chrono::milliseconds delay,
                                         std::function<void()> task) = 0;

    // The desktop around the program. The folder where the user keeps downloaded files (it may
    // not exist yet); a file opened with the desktop's default program for its type; a file shown
    // in the desktop's file manager. done settles once the desktop has taken the request.
    virtual std::string download_folder() const = 0;
    virtual void open_file(const std::string& path, Reply done) = 0;
    virtual void show_file(const std::string& path, Reply done) = 0;

    // Whether no other running process of the program uses the same profile: the first one to
    // start holds it until it ends, however it ends.
    virtual bool first_in_profile() const { return true; }

    // The icon the profile's icon database keeps for a page's address (a PNG within kIconCap), or
    // none; done is called once, on the UI thread, perhaps before this returns.
    virtual void site_icon(const std::string& page_url, SnapshotReply done) {
        (void)page_url;
        done(std::optional<Snapshot>());
    }

protected:
    static BackendPort port(App& app) { return BackendPort(app); }
};

}  // namespace framework
