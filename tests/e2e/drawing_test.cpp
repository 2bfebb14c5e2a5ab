// How the web views are drawn: the choice from what the system reports, every view drawn the
// chosen way, and pages that other machines composite (WebGL, 3D transforms, animated
// transforms) still drawn on the screen.
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/gtk/drawing_mode.h"
#include "harness.h"

namespace e2e {
namespace {

using framework::gtk::DrawingMode;

// Calls drawing_mode_for directly with made-up device lists, so the result does not depend on the
// machine running the test. Each string in a list is one device's extensions, separated by spaces.
TEST(DrawingChoice, PaintsOnlyWhereGlRunsOnTheProcessor) {
    // Both strings carry EGL_EXT_device_drm_render_node, so a choice based on that name could not
    // tell the two devices apart.
    constexpr const char* kSoftware = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
    constexpr const char* kGpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        // Null in the rows that vary the devices. The last four rows keep the GPU and vary this
        // string alone, so a Painted result there can come only from it.
        const char* always_software;
        DrawingMode mode;
    };
    // One GPU in the list is enough for Composited, whatever stands beside it. The empty list
    // guards a test of the form "every device is software", which holds for no devices at all and
    // would wrongly give Painted. The name ending in _x fails any search by prefix or substring:
    // extensions must match as whole names.
    const std::vector<Case> cases = {
        {"only the software renderer", {kSoftware}, nullptr, DrawingMode::Painted},
        {"a GPU", {kGpu}, nullptr, DrawingMode::Composited},
        {"a GPU beside the software renderer", {kSoftware, kGpu}, nullptr, DrawingMode::Composited},
        {"a device that names no extension", {""}, nullptr, DrawingMode::Composited},
        {"no device reported", {}, nullptr, DrawingMode::Composited},
        {"an extension that only begins like the software one",
         {"EGL_MESA_device_software_x"},
         nullptr,
         DrawingMode::Composited},
        {"Mesa told to render in software", {kGpu}, "1", DrawingMode::Painted},
        {"Mesa told so in words", {kGpu}, "TRUE", DrawingMode::Painted},
        {"Mesa told not to", {kGpu}, "0", DrawingMode::Composited},
        {"Mesa told nothing it reads", {kGpu}, "", DrawingMode::Composited},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(framework::gtk::drawing_mode_for(each.devices, each.always_software), each.mode)
            << each.what;
    }
}

// Everything sits at fixed pixels because the test samples fixed points; moving an element here
// means moving its point there. The triangle's corners at -0.5 and 0.5 land on canvas pixels 25
// and 75, with the apex at the top, and the clear colour shows around it.
constexpr const char* kDrawnPage = R"(<!doctype html><title>Drawn</title>
<style>
  html, body { margin: 0; background: #fff; }
  #gl { position: absolute; left: 0; top: 0; width: 100px; height: 100px; }
  #turned { position: absolute; left: 150px; top: 0; width: 100px; height: 100px;
            background: #20a040; transform: perspective(400px) rotateY(30deg); }
  #track { position: absolute; left: 0; top: 150px; width: 300px; height: 40px; }
  #slider { width: 40px; height: 40px; background: #2040d0;
            animation: slide 0.8s linear infinite alternate; }
  @keyframes slide { from { transform: translateX(0); } to { transform: translateX(260px); } }
</style>
<canvas id="gl" width="100" height="100"></canvas>
<div id="turned"></div>
<div id="track"><div id="slider"></div></div>
<script>
  const gl = document.getElementById("gl").getContext("webgl");
  window.webgl = !!gl;
  if (gl) {
    gl.clearColor(1, 0.5, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    const shader = (type, text) => {
      const made = gl.createShader(type);
      gl.shaderSource(made, text);
      gl.compileShader(made);
      return made;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER,
        "attribute vec2 p; void main() { gl_Position = vec4(p, 0, 1); }"));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
        "void main() { gl_FragColor = vec4(0, 0, 1, 1); }"));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.5, -0.5, 0.5, -0.5, 0, 0.5]),
                  gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }
</script>)";

// The -1 values mean that no pixel was read. Each colour compared in this file has a channel of at
// least 160, far outside the slack, so an unread pixel never matches.
struct Rgb {
    int red = -1, green = -1, blue = -1;
    bool near(int r, int g, int b) const {
        constexpr int kSlack = 24;
        return std::abs(red - r) <= kSlack && std::abs(green - g) <= kSlack &&
               std::abs(blue - b) <= kSlack;
    }
    std::string text() const {
        return std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue);
    }
};

class Drawing : public Browser {
public:
    // The variable has to be gone before the base class's setup runs, and removing it after
    // Session::get() also clears a value set by then.
    static void SetUpTestSuite() {
        // The other suites paint whatever the machine; this one leaves the choice to the
        // browser, as a user's start does.
        Session::get();
        unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
        Browser::SetUpTestSuite();
    }

protected:
    static WebKitHardwareAccelerationPolicy policy(const std::string& label) {
        return webkit_settings_get_hardware_acceleration_policy(
            webkit_web_view_get_settings(probe().view(label)));
    }
    // What the X server shows at a point of a page view, in the view's own pixels.
    static Rgb on_screen(const std::string& label, int x, int y) {
        Rgb seen;
        // Null until the widget is realized. The caller then gets the unread colour and can poll
        // again.
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(probe().view(label)));
        if (!window) {
            return seen;
        }
        GdkPixbuf* pixel = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
        if (!pixel) {
            return seen;
        }
        // The bytes belong to the pixbuf, so they are copied into seen before the unref. Red,
        // green and blue come first; an alpha byte, if present, is ignored.
        const guchar* data = gdk_pixbuf_read_pixels(pixel);
        seen = {data[0], data[1], data[2]};
        g_object_unref(pixel);
        return seen;
    }
};

// Large enough for the whole drawn page, which reaches 300 pixels across and 190 down. The offset
// of 100 does not enter the sampled points, as those count from the view's corner.
const Json kArea = {{"x", 0}, {"y", 100}, {"width", 640}, {"height", 400}};

// Works out the expected mode anew instead of fixing one, so it holds on machines with and without
// a GPU. The shell view is held to the same policy as the pages.
TEST_F(Drawing, EveryViewIsDrawnTheWayChosenForThisSystem) {
    DrawingMode mode = framework::gtk::drawing_mode_for_this_system();
    EXPECT_EQ(probe().backend().drawing_mode(), mode);
    auto expected = mode == DrawingMode::Painted ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    server().page("/drawn-a", text_page("A"));
    server().page("/drawn-b", text_page("B"));
    // Two tabs: every page view, not only the first.
    open(300, "/drawn-a");
    open(301, "/drawn-b");
    EXPECT_EQ(policy("shell"), expected);
    EXPECT_EQ(policy("page-300"), expected);
    EXPECT_EQ(policy("page-301"), expected);
}

TEST_F(Drawing, PagesThatOtherMachinesCompositeStillDraw) {
    server().page("/drawn", kDrawnPage);
    open(310, "/drawn");
    // Sampling needs a view that is on the screen, so a failure here or in the wait ends the test.
    ASSERT_TRUE(invoke("present_page", {{"id", 310}, {"viewport", kArea}}));
    ASSERT_TRUE(wait_until([&] { return probe().visible("page-310"); }));
    auto webgl = probe().run("page-310", "return window.webgl;");
    ASSERT_TRUE(webgl) << webgl.error();
    EXPECT_EQ(*webgl, Json(true)) << "the page has no WebGL context";

    struct Spot {
        const char* what;
        int x, y;
        int red, green, blue;
    };
    // The box turns about its centre at x 200, which therefore stays green. Perspective narrows it
    // to roughly 154 to 241, leaving x 280 white. The clear colour's 0.5 becomes 127.5, hence 128.
    const std::vector<Spot> spots = {
        {"the WebGL triangle", 50, 55, 0, 0, 255},
        {"the WebGL clear colour", 5, 95, 255, 128, 0},
        {"the turned box", 200, 50, 0x20, 0xa0, 0x40},
        {"the ground beside the turned box", 280, 50, 255, 255, 255},
    };
    for (const auto& spot : spots) {
        // Declared outside the lambda so that the failure message can show the last colour read.
        Rgb seen;
        EXPECT_TRUE(wait_until([&] {
            seen = on_screen("page-310", spot.x, spot.y);
            return seen.near(spot.red, spot.green, spot.blue);
        })) << spot.what
            << " shows " << seen.text();
    }

    // The sliding box: found at more than one place along its track, frames apart.
    std::vector<int> places;
    EXPECT_TRUE(wait_until(
        [&] {
            // Samples the middle of the track every 10 pixels and stops at the first hit, near the
            // box's left edge: a box covering 120 to 160 is missed at 115, hit at 125 and noted as
            // 120.
            for (int x = 0; x < 300; x += 10) {
                if (on_screen("page-310", x + 5, 170).near(0x20, 0x40, 0xd0)) {
                    // A box that stands still gives the same x on every pass and adds nothing, so
                    // a second entry proves movement.
                    if (places.empty() || places.back() != x) {
                        places.push_back(x);
                    }
                    break;
                }
            }
            return places.size() >= 2;
        },
        20s))
        << "the animated box was seen at " << places.size() << " places";
}

}  // namespace
}  // namespace e2e
