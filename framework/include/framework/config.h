#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace framework {

struct WindowConfig {
    std::string label;
    std::string title;
    // The embedded file the window's own web view shows, e.g. "index.html".
    std::string content;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool decorations = true;
    bool transparent = false;
    bool resizable = true;
};

// One file of the embedded document, brotli-compressed at build time.
struct EmbeddedFile {
    const char* path;  // "/index.html"
    const char* mime_type;
    const std::uint8_t* data;
    std::size_t size;
};

// Commands granted to web views by label, for documents of the application's own origin only.
struct Capability {
    std::string name;
    std::set<std::string> web_views;
    std::set<std::string> commands;
};

// A key that the window takes for itself wherever the focus is, reported to the activation
// listener under the identifier (App::notify_accelerator).
struct Accelerator {
    // The key's name as the web names it (KeyboardEvent.key): "t", "F5", "ArrowLeft",
    // "PageDown", "Tab", "Escape", "+"; letters in lower case.
    std::string key;
    unsigned modifiers = 0;      // Modifier bits that must be held
    bool any_modifiers = false;  // Matches whatever modifiers are held
    // In a focused child view, the key goes to its document first, and the window takes it only
    // when the document leaves it (does not prevent it, nor use it as the engine's own key).
    bool child_first = false;
    std::string identifier;
};

// A mouse button or a turn of the wheel that the window takes for itself over its web views,
// reported like an accelerator.
struct PointerAccelerator {
    enum class Input { BackButton, ForwardButton, WheelUp, WheelDown };
    enum class Over { AnyView, ChildViews };
    Input input = Input::BackButton;
    unsigned modifiers = 0;
    bool any_modifiers = false;
    Over over = Over::AnyView;
    std::string identifier;
};

// Which cookies the engine takes: from every site, only from the site of the page shown (none
// from the other sites its parts come from), or none at all.
enum class CookieAcceptance {
    All,
    NoThirdParty,
    None,
};

struct CookieConfig {
    // Kept in the profile folder across runs; otherwise they end with the process.
    bool persistent = false;
    CookieAcceptance accept = CookieAcceptance::NoThirdParty;
};

enum Modifier : unsigned {
    kShift = 1u << 0,
    kControl = 1u << 2,
    kAlt = 1u << 3,
};

// When the engine frees memory in a web process and when a web process is stopped, as it grows
// past fractions of a limit. A limit of 0 leaves the engine's own settings, which never stop one.
struct WebProcessMemory {
    unsigned limit_mib = 0;
    double conservative_threshold = 0;  // begins to free memory
    double strict_threshold = 0;        // frees all it can
    double kill_threshold = 0;          // stops the process; may be above 1
    double poll_seconds = 0;            // how often a process looks at its own size
    // How often the framework itself looks at each web process's size, and stops one past the
    // kill threshold: a far cheaper look than the engine's. 0 leaves that to the engine alone.
    std::chrono::milliseconds watch_every{0};
};

// A child web view made ahead of need, its web process started, and handed to the next child
// the window opens, which then skips that start. The first is made this long after the window's
// own document has loaded, or, with `with_window`, with the window, beside its document (for a
// window whose first child is asked for as soon as the document has started); each next one this
// long after the last was taken.
struct SpareChild {
    bool keep = false;
    bool with_window = false;
    std::chrono::milliseconds after_start{0};
    std::chrono::milliseconds after_use{0};
};

struct AppConfig {
    // Identity: told in the log at start-up; the product name is also the platform's name for
    // the application.
    std::string identifier;  // reverse domain name, e.g. "com.example.app"
    std::string product_name;
    std::string version;
    std::string program_name;  // names the profile folders
    CookieConfig cookies;
    WindowConfig window;
    std::string content_security_policy;
    std::span<const EmbeddedFile> files;
    std::vector<Capability> capabilities;
    std::vector<Accelerator> accelerators;
    // For every web process, the window's own among them.
    WebProcessMemory web_process_memory;
    std::vector<PointerAccelerator> pointer_accelerators;
    SpareChild spare_child;
};

}  // namespace framework
