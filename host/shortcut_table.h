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
    std::string_view action;
};

// The table the chrome's key map reads too (shell/src/shortcuts.json), compiled in at build time.
std::span<const ShortcutAction> shortcut_actions();
std::span<const ShortcutKey> shortcut_keys();

}  // namespace host
