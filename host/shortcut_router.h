#pragma once

#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/config.h"

namespace host {

// The browser keys that the window takes for itself wherever the focus is, so that a page view
// cannot swallow them; each is reported under its action's name.
std::vector<framework::Accelerator> shortcut_accelerators();
// The mouse's back and forward buttons and Ctrl with the wheel, taken from the web views alike.
std::vector<framework::PointerAccelerator> shortcut_pointer_accelerators();

// The menu activation listener: an identifier that names a shortcut action reaches the shell as
// browser:shortcut, after the focus has moved to the shell where the action needs it. Every other
// identifier (the shell's own popup menu choices among them) sends nothing.
void route_shortcut(framework::App& app, const std::string& identifier);

}  // namespace host
