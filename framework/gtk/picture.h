#pragma once

#include <cairo.h>

#include "framework/result.h"
#include "framework/web_view.h"

namespace framework::gtk {

// A PNG keeps the picture's transparency; a JPEG, a tenth of a PNG's size for pages, lays it on
// white.
enum class PictureEncoding { Png, Jpeg };

// What a failure names the picture in its text.
struct PictureTexts {
    const char* none;
    const char* empty;
    const char* unreadable;
    const char* uncompressed;
};

// Shrinks one of the engine's pictures to fit cap in device pixels (never grown) and compresses
// it. The surface's own device scale is ignored, and left as it was.
Result<Snapshot> shrink_picture(cairo_surface_t* picture, PixelSize cap, PictureEncoding encoding,
                                const PictureTexts& texts);

}  // namespace framework::gtk
