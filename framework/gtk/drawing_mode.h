#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace framework::gtk {

// How the engine draws the program's web views. Accelerated compositing pays off with a GPU;
// drawn through a software GL renderer instead it costs each web process tens of MiB and
// compiles shaders on the processor, while painting without it shows the same documents (3D
// transforms lose their perspective).
enum class DrawingMode { Composited, Painted };

// Painted when GL would run on the processor: no graphics device but a software one, or the
// user asked Mesa for its software renderer. Composited when the system cannot tell.
DrawingMode drawing_mode_for_this_system();

// The choice from what the system reports: the extensions of each EGL device, and the value of
// LIBGL_ALWAYS_SOFTWARE (null when unset).
DrawingMode drawing_mode_for(const std::vector<std::string>& device_extensions,
                             const char* always_software);

// Applies the mode to a web view before it loads anything.
void apply_drawing_mode(WebKitWebView* view, DrawingMode mode);

}  // namespace framework::gtk
