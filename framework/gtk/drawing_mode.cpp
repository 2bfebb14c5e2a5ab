/*
 * Chooses between GL compositing and plain painting for the web views, and sets the choice on a
 * view. The decision itself rests on its arguments alone; drawing_mode_for_this_system feeds it
 * the extensions of the EGL devices and the environment variable.
 */
#include "framework/gtk/drawing_mode.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <sstream>

namespace framework::gtk {
namespace {

// Compares whole words, since a plain substring search would find "EGL_EXT_device_query" inside
// "EGL_EXT_device_query_name".
bool has_extension(const std::string& extensions, const std::string& name) {
    std::istringstream words(extensions);
    std::string word;
    while (words >> word) {
        if (word == name) {
            return true;
        }
    }
    return false;
}

// As Mesa reads its boolean variables: these mean yes, anything else no.
bool mesa_true(const char* value) {
    if (!value) {
        return false;
    }
    for (const char* yes : {"1", "true", "yes", "y"}) {
        if (g_ascii_strcasecmp(value, yes) == 0) {
            return true;
        }
    }
    return false;
}

// Gives one string for each device. An empty list stands both for no devices and for a system that
// cannot enumerate them, and drawing_mode_for treats the two alike.
std::vector<std::string> egl_device_extensions() {
    // Device enumeration needs no display and no context: it only asks the drivers what they
    // can drive, which takes a few milliseconds.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !has_extension(client, "EGL_EXT_device_enumeration") ||
        !has_extension(client, "EGL_EXT_device_query")) {
        return {};
    }
    auto query_devices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!query_devices || !query_string) {
        return {};
    }
    // Room for 16 devices; EGL sets count to the number it wrote, so the loop stays inside the
    // array.
    std::array<EGLDeviceEXT, 16> devices{};
    EGLint count = 0;
    if (!query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count)) {
        return {};
    }
    std::vector<std::string> extensions;
    for (EGLint i = 0; i < count; ++i) {
        const char* text = query_string(devices[i], EGL_EXTENSIONS);
        // A device without a string keeps its place as an empty one, and so counts as a GPU below.
        extensions.emplace_back(text ? text : "");
    }
    return extensions;
}

}  // namespace

DrawingMode drawing_mode_for(const std::vector<std::string>& device_extensions,
                             const char* always_software) {
    // Tested first, so the user's wish wins even where a GPU is present.
    if (mesa_true(always_software)) {
        return DrawingMode::Painted;
    }
    if (device_extensions.empty()) {
        return DrawingMode::Composited;
    }
    // One device without the software mark is enough: a software device beside a GPU gives
    // Composited, a software device alone gives Painted.
    bool gpu = std::any_of(device_extensions.begin(), device_extensions.end(),
                           [](const std::string& extensions) {
                               return !has_extension(extensions, "EGL_MESA_device_software");
                           });
    return gpu ? DrawingMode::Composited : DrawingMode::Painted;
}

DrawingMode drawing_mode_for_this_system() {
    return drawing_mode_for(egl_device_extensions(), g_getenv("LIBGL_ALWAYS_SOFTWARE"));
}

void apply_drawing_mode(WebKitWebView* view, DrawingMode mode) {
    // Composited changes nothing, so the view keeps the policy its settings already have.
    if (mode == DrawingMode::Painted) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace framework::gtk
