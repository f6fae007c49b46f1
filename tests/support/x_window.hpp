#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Xlib's macros (None, Bool, Status) stay out of the tests that include this.
typedef struct _XDisplay Display;

namespace vaelmoor::test {

// Every window under the root titled exactly `title`, in tree order.
std::vector<unsigned long> titled_windows(Display* display, std::string_view title);
bool is_viewable(Display* display, unsigned long window);
// The share (0 to 1) of the pixels in a rectangle of the window whose
// colour (red, green, blue) `accept` takes; 0 when it cannot be read.
double pixel_share(Display* display, unsigned long window, int x, int y, int width, int height,
                   const std::function<bool(int, int, int)>& accept);
// Asks the window to close, as a window manager's close button does.
void send_close(Display* display, unsigned long window);

// A connection to an X display, closed when the object goes.
class XConnection {
public:
    explicit XConnection(const std::string& display_name);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool connected() const { return display_ != nullptr; }
    Display* display() const { return display_; }

    // The one top-level window titled `title` once it is mapped, or none
    // when none came within `limit`.
    std::optional<unsigned long> wait_for_window(std::string_view title, std::chrono::milliseconds limit);

    void send_close(unsigned long window) { test::send_close(display_, window); }
    // Saves what the window shows as a PNG; false when it cannot.
    bool save_png(unsigned long window, const std::string& path) const;

    // Sets the desktop's resources (the root window's RESOURCE_MANAGER, where
    // "Xft.dpi" gives the display scale). The server keeps them while this
    // connection is open.
    void set_resources(std::string_view resources);

private:
    Display* display_ = nullptr;
};

}  // namespace vaelmoor::test
