#pragma once

namespace framework {

// A rectangle in logical (device-independent) pixels of a window's client area.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

}  // namespace framework
