/*
 * Polls the root window of an X display and reports the time of the look that first found what was
 * wanted. open() reads the screen's size and the atoms once, into the Connection that the later
 * looks share. Each public wait repeats one kind of look: wait_for calls count, wait_for_still
 * calls digest and wait_for_window calls find_window. The clock is read before a look and the
 * deadline is tested after it, so a deadline that has already passed still gets one look.
 */
#include "screen_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "clock.h"

namespace bench {
namespace {

// Channels may differ this much from the page's colour: enough for a colour converted once on
// its way to the screen, far too little to take one test colour for another.
constexpr int kTolerance = 3;
// A settling window is looked at on every few rows, every few milliseconds.
constexpr int kStillRowStep = 8;
constexpr auto kStillInterval = std::chrono::milliseconds(5);
// How long a watch for a window sleeps between two looks.
constexpr auto kWindowPollInterval = std::chrono::milliseconds(1);

// Scales one channel to 0..255 for any mask width: the mask's lowest set bit gives the shift, and
// the shifted mask is the channel's highest value. With mask 0xf800, pixel 0x8000 becomes 16 out
// of 31, and 16 * 255 / 31 rounds down to 131.
int channel(unsigned long pixel, unsigned long mask) {
    // Zero has no lowest set bit to count to, and the division below would be by zero.
    if (mask == 0) {
        return 0;
    }
    int shift = __builtin_ctzl(mask);
    unsigned long value = (pixel & mask) >> shift;
    unsigned long top = mask >> shift;
    return static_cast<int>(value * 255 / top);
}

// Both ends are included: against 140, the values 137 to 143 match and 144 does not.
bool close_to(int a, int b) {
    return std::abs(a - b) <= kTolerance;
}

}  // namespace

// Owns the display, so destroying the watch closes its connection.
struct ScreenWatch::Connection {
    Display* display = nullptr;
    Window root = 0;
    int width = 0;
    int height = 0;
    Atom client_list = 0;
    Atom wm_pid = 0;

    ~Connection() {
        // Still null when open() failed to connect and drops the half-filled Connection.
        if (display) {
            XCloseDisplay(display);
        }
    }
};

std::optional<Rgb> parse_rgb(const std::string& text) {
    // The characters are checked first because strtoul alone would accept leading blanks, a sign
    // or a 0x prefix, and would stop quietly at a stray letter.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
    // The casts keep the low eight bits: 1e8c5a gives 0x1e, then 0x1e8c cut to 0x8c, then 0x5a.
    return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value)};
}

std::string format_rgb(Rgb colour) {
    // Two digits for each channel and the terminating zero.
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

std::unique_ptr<ScreenWatch> ScreenWatch::open(std::string& error) {
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (!connection->display) {
        error = "cannot open the X display";
        return nullptr;
    }
    Display* display = connection->display;
    connection->root = DefaultRootWindow(display);
    connection->width = DisplayWidth(display, DefaultScreen(display));
    connection->height = DisplayHeight(display, DefaultScreen(display));
    // False creates an atom that does not exist yet, so the ids also hold for a window manager or
    // program that starts later.
    connection->client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    connection->wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<ScreenWatch>(new ScreenWatch(std::move(connection)));
}

ScreenWatch::ScreenWatch(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection)) {}

// Defined here because unique_ptr needs the complete Connection to delete it.
ScreenWatch::~ScreenWatch() = default;

Area ScreenWatch::screen() const {
    return Area{0, 0, m_connection->width, m_connection->height};
}

std::vector<Area> ScreenWatch::screen_rows(int step) const {
    std::vector<Area> rows;
    // Starts half a step down, so each row lies mid-band: height 100 and step 40 give rows 20 and
    // 60. The step must be positive for the loop to advance.
    for (int y = step / 2; y < m_connection->height; y += step) {
        rows.push_back(Area{0, y, m_connection->width, 1});
    }
    return rows;
}

// A pixel that lies in two of the areas is counted twice.
int ScreenWatch::count(const std::vector<Area>& areas, Rgb colour) {
    int matching = 0;
    for (Area area : areas) {
        // Clipped to the screen: a request outside the root window would be an X error.
        int left = std::max(area.x, 0);
        int top = std::max(area.y, 0);
        int right = std::min(area.x + area.width, m_connection->width);
        int bottom = std::min(area.y + area.height, m_connection->height);
        // Has to come before the casts to unsigned, which would turn a negative extent into a huge
        // one.
        if (right <= left || bottom <= top) {
            continue;
        }
        XImage* image = XGetImage(m_connection->display, m_connection->root, left, top,
                                  static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        if (!image) {
            continue;
        }
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                if (close_to(channel(pixel, image->red_mask), colour.red) &&
                    close_to(channel(pixel, image->green_mask), colour.green) &&
                    close_to(channel(pixel, image->blue_mask), colour.blue)) {
                    ++matching;
                }
            }
        }
        XDestroyImage(image);
    }
    return matching;
}

std::optional<std::int64_t> ScreenWatch::wait_for(const std::vector<Area>& areas, Rgb colour,
                                                  int min_pixels, std::int64_t deadline_ns,
                                                  std::chrono::microseconds interval) {
    while (true) {
        // The time of the look that found the pixels, not of the end of the counting.
        std::int64_t looked_at = now_ns();
        if (count(areas, colour) >= min_pixels) {
            return looked_at;
        }
        // The time compared is from before the look, so a wait can outlast its deadline by about
        // one interval and one more look.
        if (looked_at >= deadline_ns) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(interval);
    }
}

// Mixes the sampled pixels into the hash in reading order, so both their colours and their places
// count. For an area at y 100 with height 20, rows 104 and 112 are read. An area of four rows or
// fewer has no sampled row and is never varied.
std::pair<std::uint64_t, bool> ScreenWatch::digest(Area area) {
    std::uint64_t hash = 1469598103934665603ull;
    bool varied = false;
    std::optional<unsigned long> first;
    for (int y = area.y + kStillRowStep / 2; y < area.y + area.height; y += kStillRowStep) {
        if (y < 0 || y >= m_connection->height) {
            continue;
        }
        int left = std::max(area.x, 0);
        int right = std::min(area.x + area.width, m_connection->width);
        if (right <= left) {
            // The columns are the same for every row, so no later row could have any.
            break;
        }
        XImage* image = XGetImage(m_connection->display, m_connection->root, left, y,
                                  static_cast<unsigned>(right - left), 1, AllPlanes, ZPixmap);
        if (!image) {
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            // Keeps the low 24 bits, so that an unused or alpha byte above them cannot pass for a
            // change.
            unsigned long pixel = XGetPixel(image, x, 0) & 0xffffff;
            hash = (hash ^ pixel) * 1099511628211ull;
            if (!first) {
                first = pixel;
            } else if (*first != pixel) {
                varied = true;
            }
        }
        XDestroyImage(image);
    }
    return {hash, varied};
}

std::optional<std::int64_t> ScreenWatch::wait_for_still(Area area, std::chrono::milliseconds quiet,
                                                        std::int64_t deadline_ns) {
    std::optional<std::uint64_t> last;
    std::int64_t changed_at = now_ns();
    while (true) {
        std::int64_t looked_at = now_ns();
        auto [hash, varied] = digest(area);
        // An empty optional differs from every hash, so the first look always starts the quiet
        // time.
        if (hash != last) {
            last = hash;
            changed_at = looked_at;
        } else if (varied && looked_at - changed_at >= quiet.count() * 1000000) {
            // This is the start of the stillness, not its end: with a quiet time of 100 ms and the
            // last change seen at 40 ms, a look at 140 ms yields 40 ms.
            return changed_at;
        }
        if (looked_at >= deadline_ns) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kStillInterval);
    }
}

// Makes one look and takes the first candidate that is viewable and whose process id is accepted.
std::optional<WindowFound> ScreenWatch::find_window(const std::function<bool(pid_t)>& belongs) {
    Display* display = m_connection->display;
    std::vector<Window> candidates;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A window manager lists its clients; without one, the root's children are the windows.
    if (XGetWindowProperty(display, m_connection->root, m_connection->client_list, 0, 4096, False,
                           XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        // Xlib delivers items of format 32 as C longs, whatever the size of a long, hence this
        // cast and the one to unsigned long below.
        auto* windows = reinterpret_cast<Window*>(data);
        candidates.assign(windows, windows + items);
    }
    // The buffer is the caller's to free even when its format was not the one wanted.
    if (data) {
        XFree(data);
        data = nullptr;
    }
    // Also reached when the window manager's list exists but is empty.
    if (candidates.empty()) {
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, m_connection->root, &root_return, &parent, &children, &count)) {
            candidates.assign(children, children + count);
            XFree(children);
        }
    }
    for (Window window : candidates) {
        // A window without the property still yields Success, but with null data, so both are
        // tested.
        if (XGetWindowProperty(display, window, m_connection->wm_pid, 0, 1, False, XA_CARDINAL,
                               &type, &format, &items, &after, &data) != Success ||
            !data) {
            continue;
        }
        // The predicate is asked only about a single well-formed id, which must be read before the
        // buffer is freed.
        bool ours = format == 32 && items == 1 &&
                    belongs(static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)));
        XFree(data);
        data = nullptr;
        XWindowAttributes attributes{};
        // A mapped window inside an unmapped parent is not viewable either, and is passed over.
        if (!ours || !XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        // The position in the attributes is relative to the parent, which may be a window
        // manager's frame, so the window's own origin is translated to the root.
        XTranslateCoordinates(display, window, m_connection->root, 0, 0, &x, &y, &child);
        // The time stays 0 here; wait_for_window fills in when the look began.
        return WindowFound{0, window, Area{x, y, attributes.width, attributes.height}};
    }
    return std::nullopt;
}

std::optional<WindowFound> ScreenWatch::wait_for_window(const std::function<bool(pid_t)>& belongs,
                                                        std::int64_t deadline_ns) {
    while (true) {
        std::int64_t looked_at = now_ns();
        if (auto found = find_window(belongs)) {
            found->at_ns = looked_at;
            return found;
        }
        if (looked_at >= deadline_ns) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kWindowPollInterval);
    }
}

}  // namespace bench
