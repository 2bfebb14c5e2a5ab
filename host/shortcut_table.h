#pragma once

#include <span>
#include <string_view>

namespace host {

// One action of the chrome's command dispatcher that a key may run.
struct ShortcutAction {
    std::string_view name;
    // The keyboard focus moves to the chrome before the chrome runs the action, since the
    // action goes on there (the address field).
    bool focuses_chrome;
};

// One browser key: a key name as both the web and the back end name it ("t", "F5"), held with
// exactly these modifiers among Ctrl, Shift and Alt, or with any.
struct ShortcutKey {
    std::string_view key;
    bool any_modifiers;
    bool ctrl;
    bool shift;
    bool alt;
    // A page that uses the key keeps it; the window takes only what the page leaves.
    bool page_first;
    std::string_view action;
};

// The mouse's inputs a shortcut may take.
enum class PointerInput { back_button, forward_button, wheel_up, wheel_down };

// A mouse button or a turn of the wheel with exactly these modifiers (or any), over any web view
// of the window or over the pages only.
struct ShortcutPointer {
    PointerInput input;
    bool any_modifiers;
    bool ctrl;
    bool shift;
    bool alt;
    bool over_page;
    std::string_view action;
};

// The table the chrome's key map reads too (shell/src/shortcuts.json), compiled in at build time.
std::span<const ShortcutAction> shortcut_actions();
std::span<const ShortcutKey> shortcut_keys();
std::span<const ShortcutPointer> shortcut_pointers();

}  // namespace host
