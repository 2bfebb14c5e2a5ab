#pragma once

#include <algorithm>
#include <cmath>

namespace framework {

// A rectangle in logical (device-independent) pixels of a window's client area.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A size in whole pixels of a picture.
struct PixelSize {
    int width = 0;
    int height = 0;
};

// The size a picture takes when scaled to fit within cap, keeping its proportions; never
// larger than it was. A side never shrinks below one pixel; an empty picture stays empty.
inline PixelSize fit_within(PixelSize picture, PixelSize cap) {
    if (picture.width <= 0 || picture.height <= 0 || cap.width <= 0 || cap.height <= 0) {
        return {};
    }
    double scale = std::min({1.0, static_cast<double>(cap.width) / picture.width,
                             static_cast<double>(cap.height) / picture.height});
    auto side = [scale](int length) {
        return std::max(1, static_cast<int>(std::lround(length * scale)));
    };
    return {std::min(cap.width, side(picture.width)), std::min(cap.height, side(picture.height))};
}

}  // namespace framework
