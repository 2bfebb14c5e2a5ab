#include "shortcut_router.h"

#include <algorithm>

#include "host_config.h"
#include "shortcut_table.h"

namespace host {

std::vector<framework::Accelerator> shortcut_accelerators() {
    std::vector<framework::Accelerator> accelerators;
    for (const ShortcutKey& key : shortcut_keys()) {
        framework::Accelerator accelerator;
        accelerator.key = std::string(key.key);
        accelerator.any_modifiers = key.any_modifiers;
        accelerator.modifiers = (key.ctrl ? framework::kControl : 0u) |
                                (key.shift ? framework::kShift : 0u) |
                                (key.alt ? framework::kAlt : 0u);
        accelerator.identifier = std::string(key.action);
        accelerators.push_back(std::move(accelerator));
    }
    return accelerators;
}

void route_shortcut(framework::App& app, const std::string& identifier) {
    auto actions = shortcut_actions();
    auto action = std::find_if(actions.begin(), actions.end(),
                               [&](const ShortcutAction& each) { return each.name == identifier; });
    if (action == actions.end()) {
        return;
    }
    if (action->focuses_chrome) {
        if (auto shell = app.web_view(kShellLabel)) {
            // The action lands in the chrome; a failure to focus does not stop it.
            (void)shell->focus();
        }
    }
    app.emit_to(kShellLabel, "browser:shortcut", identifier);
}

}  // namespace host
