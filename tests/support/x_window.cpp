#include "support/x_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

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

// Windows come and go while a test walks the tree (Wine makes and drops
// some of its own at start); asking about one that has gone is no reason to
// end the test, which is what Xlib's own handler does.
int (*default_error_handler)(Display*, XErrorEvent*) = nullptr;
int ignore_gone_windows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return default_error_handler ? default_error_handler(display, error) : 0;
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

XConnection::XConnection(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    static const bool handler_set = [] {
        default_error_handler = XSetErrorHandler(ignore_gone_windows);
        return true;
    }();
    (void)handler_set;
}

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

bool XConnection::save_png(unsigned long window, const std::string& path) const {
    if (!display_) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return false;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(attributes.width) * attributes.height * 3);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* out = &rgb[(static_cast<std::size_t>(y) * attributes.width + x) * 3];
            out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return stbi_write_png(path.c_str(), attributes.width, attributes.height, 3, rgb.data(), attributes.width * 3) != 0;
}

double pixel_share(Display* display, unsigned long window, int x, int y, int width, int height,
                   const std::function<bool(int, int, int)>& accept) {
    if (!display || width <= 0 || height <= 0) return 0.0;
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return 0.0;
    int hits = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const unsigned long pixel = XGetPixel(image, i, j);
            hits += accept(static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                           static_cast<int>(pixel & 0xff));
        }
    XDestroyImage(image);
    return static_cast<double>(hits) / (width * height);
}

}  // namespace vaelmoor::test
