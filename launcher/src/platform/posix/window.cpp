#include "platform/window.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with names in the others.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vaelmoor::platform {
namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// A window property of `type` in `format`-bit items; empty when it is
// missing or of another kind.
template <typename Item>
std::vector<Item> read_property(Display* display, Window window, Atom property, Atom type, int format) {
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &actual_format, &items,
                           &after, &data) == Success &&
        data) {
        if (actual_type == type && actual_format == format) {
            const auto* first = reinterpret_cast<const Item*>(data);
            values.assign(first, first + items);
        }
        XFree(data);
    }
    return values;
}

bool has_title(Display* display, Window window, std::string_view title) {
    // The EWMH name is UTF-8; the ICCCM one is what older toolkits set.
    const auto net_name = read_property<char>(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                              XInternAtom(display, "UTF8_STRING", False), 8);
    if (std::string_view(net_name.data(), net_name.size()) == title) return true;
    XTextProperty property;
    if (!XGetWMName(display, window, &property) || !property.value) return false;
    const bool same = property.format == 8 &&
                      std::string_view(reinterpret_cast<const char*>(property.value), property.nitems) == title;
    XFree(property.value);
    return same;
}

// Depth first: under a reparenting window manager the client window sits
// inside the manager's frame.
std::optional<Window> find_titled(Display* display, Window window, std::string_view title, int depth) {
    if (depth > 0 && has_title(display, window, title)) return window;
    if (depth >= 3) return std::nullopt;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) found = find_titled(display, children[i], title, depth + 1);
    if (children) XFree(children);
    return found;
}

// Adds the skip-taskbar state both to the property, which taskbars read
// when no window manager tracks it, and through the request a window manager
// acts on.
void skip_taskbar(Display* display, Window root, Window window) {
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);

    // 32-bit items come back as longs, which Atom is.
    const auto states = read_property<Atom>(display, window, state, XA_ATOM, 32);
    if (std::ranges::find(states, skip) == states.end())
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&skip), 1);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    event.xclient.data.l[1] = static_cast<long>(skip);
    event.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// A window may vanish between the lookup and the changes; Xlib's default
// handler would end the process for that.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool hide_window_from_taskbar(std::string_view title) {
    // Only this thread's calls run between setting and restoring the handler:
    // the window toolkit uses Xlib from this same thread.
    auto* previous = XSetErrorHandler(ignore_x_error);
    struct Restore {
        decltype(previous) handler;
        ~Restore() { XSetErrorHandler(handler); }
    } restore{previous};
    DisplayPtr display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return false;
    const int screen = DefaultScreen(display.get());
    const Window root = RootWindow(display.get(), screen);
    const std::optional<Window> window = find_titled(display.get(), root, title, 0);
    if (!window) return false;
    skip_taskbar(display.get(), root, *window);
    // Iconifying asks the window manager to minimise; it gives no focus.
    XIconifyWindow(display.get(), *window, screen);
    XSync(display.get(), False);
    return true;
}

}  // namespace vaelmoor::platform
