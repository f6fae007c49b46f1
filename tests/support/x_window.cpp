#include "support/x_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>
#include <vector>

namespace vaelmoor::test {
namespace {

std::optional<std::string> window_name(Display* display, Window window) {
    XTextProperty property;
    if (!XGetWMName(display, window, &property) || !property.value) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return name;
}

void collect_titled(Display* display, Window window, std::string_view title, std::vector<Window>& found) {
    if (auto name = window_name(display, window); name && *name == title) found.push_back(window);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) collect_titled(display, children[i], title, found);
    if (children) XFree(children);
}

}  // namespace

std::vector<unsigned long> titled_windows(Display* display, std::string_view title) {
    std::vector<Window> found;
    collect_titled(display, DefaultRootWindow(display), title, found);
    return found;
}

bool is_viewable(Display* display, unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

XConnection::XConnection(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {}

XConnection::~XConnection() {
    if (display_) XCloseDisplay(display_);
}

std::optional<unsigned long> XConnection::wait_for_window(std::string_view title, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto windows = titled_windows(display_, title);
        if (windows.size() == 1 && is_viewable(display_, windows[0])) return windows[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void send_close(Display* display, unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void XConnection::set_resources(std::string_view resources) {
    XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "RESOURCE_MANAGER", False), XA_STRING,
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display_, False);
}

}  // namespace vaelmoor::test
