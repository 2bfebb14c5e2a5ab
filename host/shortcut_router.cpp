/*
 * Turns the shortcut table into framework accelerators and passes an activated shortcut on to the
 * shell. Both builders copy a row's action name into the accelerator's identifier, and
 * route_shortcut looks an identifier up by that name in shortcut_actions(). The names must
 * therefore agree across the tables: a key whose action is not listed there sends nothing.
 */
#include "shortcut_router.h"

#include <algorithm>

#include "host_config.h"
#include "shortcut_table.h"

namespace host {

namespace {

// Ctrl with Shift gives kControl | kShift; with no modifier set the mask is 0.
unsigned modifier_bits(bool ctrl, bool shift, bool alt) {
    return (ctrl ? framework::kControl : 0u) | (shift ? framework::kShift : 0u) |
           (alt ? framework::kAlt : 0u);
}

framework::PointerAccelerator::Input pointer_input(PointerInput input) {
    using Input = framework::PointerAccelerator::Input;
    switch (input) {
        case PointerInput::forward_button:
            return Input::ForwardButton;
        case PointerInput::wheel_up:
            return Input::WheelUp;
        case PointerInput::wheel_down:
            return Input::WheelDown;
        // Leaves the switch for the shared return below, so a value outside the enumerators also
        // ends as BackButton.
        case PointerInput::back_button:
            break;
    }
    return Input::BackButton;
}

}  // namespace

std::vector<framework::Accelerator> shortcut_accelerators() {
    std::vector<framework::Accelerator> accelerators;
    for (const ShortcutKey& key : shortcut_keys()) {
        framework::Accelerator accelerator;
        accelerator.key = std::string(key.key);
        accelerator.any_modifiers = key.any_modifiers;
        accelerator.modifiers = modifier_bits(key.ctrl, key.shift, key.alt);
        accelerator.child_first = key.page_first;
        accelerator.identifier = std::string(key.action);
        accelerators.push_back(std::move(accelerator));
    }
    return accelerators;
}

std::vector<framework::PointerAccelerator> shortcut_pointer_accelerators() {
    std::vector<framework::PointerAccelerator> accelerators;
    for (const ShortcutPointer& pointer : shortcut_pointers()) {
        framework::PointerAccelerator accelerator;
        accelerator.input = pointer_input(pointer.input);
        accelerator.any_modifiers = pointer.any_modifiers;
        accelerator.modifiers = modifier_bits(pointer.ctrl, pointer.shift, pointer.alt);
        accelerator.over = pointer.over_page ? framework::PointerAccelerator::Over::ChildViews
                                             : framework::PointerAccelerator::Over::AnyView;
        accelerator.identifier = std::string(pointer.action);
        accelerators.push_back(std::move(accelerator));
    }
    return accelerators;
}

void route_shortcut(framework::App& app, const std::string& identifier) {
    auto actions = shortcut_actions();
    // The comparison is exact, case included, and the first match wins.
    auto action = std::find_if(actions.begin(), actions.end(),
                               [&](const ShortcutAction& each) { return each.name == identifier; });
    if (action == actions.end()) {
        return;
    }
    // Focus is requested before the event is emitted, so the request precedes the action. Without
    // a shell view only the focus step is skipped; the emit still runs.
    if (action->focuses_chrome) {
        if (auto shell = app.web_view(kShellLabel)) {
            // The action lands in the chrome; a failure to focus does not stop it.
            (void)shell->focus();
        }
    }
    app.emit_to(kShellLabel, "browser:shortcut", identifier);
}

}  // namespace host
