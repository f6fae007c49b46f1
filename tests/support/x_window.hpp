#pragma once

#include <chrono>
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

    // The one top-level window titled `title` once it is mapped, or none
    // when none came within `limit`.
    std::optional<unsigned long> wait_for_window(std::string_view title, std::chrono::milliseconds limit);

    void send_close(unsigned long window) { test::send_close(display_, window); }

    // Sets the desktop's resources (the root window's RESOURCE_MANAGER, where
    // "Xft.dpi" gives the display scale). The server keeps them while this
    // connection is open.
    void set_resources(std::string_view resources);

private:
    Display* display_ = nullptr;
};

}  // namespace vaelmoor::test
