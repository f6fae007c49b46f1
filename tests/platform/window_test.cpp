// Taking a window off the taskbar, on a real window under the X server named
// by DISPLAY (Xvfb in the test run). This connection also watches the root
// window for the requests a window manager would act on.

#include "platform/window.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) clash with names in the others.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vaelmoor {
namespace {

class XWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        ASSERT_TRUE(name && *name) << "the window test needs an X server in DISPLAY";
        display_.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(display_);
        Display* d = display_.get();
        root_ = DefaultRootWindow(d);
        XSelectInput(d, root_, SubstructureNotifyMask);
        window_ = XCreateSimpleWindow(d, root_, 10, 10, 200, 100, 0, 0, 0);
        XStoreName(d, window_, title_.c_str());
        XMapWindow(d, window_);
        XSync(d, False);
    }

    Atom atom(const char* name) { return XInternAtom(display_.get(), name, False); }

    std::vector<Atom> net_wm_state() {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> atoms;
        if (XGetWindowProperty(display_.get(), window_, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            const auto* values = reinterpret_cast<const Atom*>(data);
            atoms.assign(values, values + items);
            XFree(data);
        }
        return atoms;
    }

    // Client messages about our window that reached the root window.
    std::vector<XClientMessageEvent> root_messages() {
        XSync(display_.get(), False);
        std::vector<XClientMessageEvent> messages;
        while (XPending(display_.get())) {
            XEvent event;
            XNextEvent(display_.get(), &event);
            if (event.type == ClientMessage && event.xclient.window == window_) messages.push_back(event.xclient);
        }
        return messages;
    }

    std::unique_ptr<Display, int (*)(Display*)> display_{nullptr, XCloseDisplay};
    Window root_ = 0;
    Window window_ = 0;
    std::string title_ = "Vaelmoor window test " + std::to_string(::getpid());
};

TEST_F(XWindowTest, TitledWindowLeavesTheTaskbarAndIsAskedToIconify) {
    ASSERT_TRUE(platform::hide_window_from_taskbar(title_));

    const Atom skip = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const std::vector<Atom> state = net_wm_state();
    EXPECT_EQ(std::count(state.begin(), state.end(), skip), 1);

    bool asked_skip = false, asked_iconic = false;
    for (const auto& message : root_messages()) {
        if (message.message_type == atom("_NET_WM_STATE"))
            asked_skip = message.data.l[0] == 1 && static_cast<Atom>(message.data.l[1]) == skip;
        if (message.message_type == atom("WM_CHANGE_STATE")) asked_iconic = message.data.l[0] == IconicState;
    }
    EXPECT_TRUE(asked_skip);
    EXPECT_TRUE(asked_iconic);

    // A second call keeps one skip-taskbar entry.
    ASSERT_TRUE(platform::hide_window_from_taskbar(title_));
    const std::vector<Atom> again = net_wm_state();
    EXPECT_EQ(std::count(again.begin(), again.end(), skip), 1);
}

TEST_F(XWindowTest, NoWindowWithTheTitleChangesNothing) {
    EXPECT_FALSE(platform::hide_window_from_taskbar(title_ + " (other)"));
    EXPECT_TRUE(net_wm_state().empty());
    EXPECT_TRUE(root_messages().empty());
}

}  // namespace
}  // namespace vaelmoor
