#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Watches the X screen for a page's pixels: what the user sees, after every process and the X
// server have done their part. Each watch has a connection of its own, so it can poll from a
// thread of its own while the program watched (or the same process) goes on drawing.
namespace bench {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// "1e8c5a" to its colour; nullopt when the text is not six hex digits.
std::optional<Rgb> parse_rgb(const std::string& text);
std::string format_rgb(Rgb colour);

// A rectangle of the screen, in root window pixels.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowFound {
    std::int64_t at_ns = 0;  // when it was first seen viewable, on the monotonic clock
    unsigned long id = 0;
    Area area;
};

class ScreenWatch {
public:
    // Opens a connection to the display of $DISPLAY; nullptr with the reason when it cannot.
    static std::unique_ptr<ScreenWatch> open(std::string& error);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    Area screen() const;
    // Rows across the whole screen, every `step` pixels: where a page of unknown place shows.
    std::vector<Area> screen_rows(int step) const;

    // How many pixels of the areas have the colour (each channel within a small tolerance).
    int count(const std::vector<Area>& areas, Rgb colour);

    // Polls until at least min_pixels of the areas have the colour; yields when it was seen, on
    // the monotonic clock, or nullopt at the deadline. Every look is a request the X server
    // serves between the watched programs' own, so large areas want a longer interval.
    std::optional<std::int64_t> wait_for(const std::vector<Area>& areas, Rgb colour, int min_pixels,
                                         std::int64_t deadline_ns,
                                         std::chrono::microseconds interval);

    // Polls until the area shows more than one colour and has not changed for `quiet`: a window
    // that has drawn itself and settled. Yields when it last changed, or nullopt at the deadline.
    std::optional<std::int64_t> wait_for_still(Area area, std::chrono::milliseconds quiet,
                                               std::int64_t deadline_ns);

    // Polls until a viewable top-level window whose process `belongs` is there; nullopt at the
    // deadline. A window may go away while it is looked at: the caller installs an X error
    // handler that ignores that (the default one ends the process), which a GTK program must
    // not do.
    std::optional<WindowFound> wait_for_window(const std::function<bool(pid_t)>& belongs,
                                               std::int64_t deadline_ns);

private:
    struct Connection;
    explicit ScreenWatch(std::unique_ptr<Connection> connection);
    std::optional<WindowFound> find_window(const std::function<bool(pid_t)>& belongs);
    // A digest of the area's pixels on every few rows, and whether they hold more than one colour.
    std::pair<std::uint64_t, bool> digest(Area area);

    std::unique_ptr<Connection> m_connection;
};

}  // namespace bench
