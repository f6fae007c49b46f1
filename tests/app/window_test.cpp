// The real window under the X server named by DISPLAY (Xvfb in the test run).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/image.hpp"
#include "embedded/window_icon_png.hpp"
#include "support/x_server.hpp"
#include "support/x_window.hpp"

// Xlib last: its macros (None, Bool, Status) clash with names in the others.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vaelmoor {
namespace {

constexpr const char* title = "Vaelmoor: Quenmark";

// Motif hints are how an X11 window asks for no title bar and frame.
bool has_no_decorations(Display* display, Window window) {
    const Atom hints_atom = XInternAtom(display, "_MOTIF_WM_HINTS", True);
    if (hints_atom == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, hints_atom, 0, 5, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) != Success ||
        !data)
        return false;
    const auto* hints = reinterpret_cast<const unsigned long*>(data);
    const bool decorations_flag = items >= 3 && (hints[0] & 2);  // MWM_HINTS_DECORATIONS
    const bool none = decorations_flag && hints[2] == 0;
    XFree(data);
    return none;
}

TEST(LauncherWindow, OpensOneCentredUndecoratedWindowAndExitsZeroWhenClosed) {
    // A display of its own: "exactly one window" must not count the windows
    // of launchers that other tests start meanwhile.
    test::PrivateXServer server;
    std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(server.display().c_str()), XCloseDisplay);
    ASSERT_TRUE(connection) << "cannot open display " << server.display();
    Display* display = connection.get();

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("OVYX_DEV", "1", 1);
        ::setenv("DISPLAY", server.display().c_str(), 1);
        // Under the sanitizers: the OpenGL driver is unloaded before the
        // leak check runs, so its allocations show up without any frame
        // that could be suppressed. Leaks of our own are caught elsewhere.
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        ::setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str(), 1);
        ::execl(VAELMOOR_LAUNCHER_PATH, VAELMOOR_LAUNCHER_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }

    std::vector<unsigned long> windows;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        windows = test::titled_windows(display, title);
        if (!windows.empty() && test::is_viewable(display, windows[0])) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(windows.size(), 1u) << "expected exactly one window titled " << title;
    const Window window = windows[0];
    // The window is positioned and then mapped; give the server a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const int screen_w = DisplayWidth(display, DefaultScreen(display));
    const int screen_h = DisplayHeight(display, DefaultScreen(display));
    EXPECT_EQ(x, (screen_w - 1280) / 2);
    EXPECT_EQ(y, (screen_h - 720) / 2);
    EXPECT_TRUE(has_no_decorations(display, window));

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 1280);
    EXPECT_EQ(hints.max_width, 1280);  // not resizable

    test::send_close(display, window);
    int status = 0;
    pid_t done = 0;
    const auto exit_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < exit_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the launcher did not end after its window was closed";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WindowIcon, BuiltInIconDecodesTo256SquareRgba) {
    auto icon = gui::decode_png({window_icon_png, window_icon_png_size});
    ASSERT_TRUE(icon) << icon.error();
    EXPECT_EQ(icon->width, 256u);
    EXPECT_EQ(icon->height, 256u);
    EXPECT_EQ(icon->pixels.size(), 256u * 256u * 4u);
}

TEST(WindowIcon, CorruptBytesGiveTheDecodersError) {
    const std::vector<std::uint8_t> corrupt(window_icon_png, window_icon_png + 40);
    auto icon = gui::decode_png(corrupt);
    ASSERT_FALSE(icon);
    EXPECT_FALSE(icon.error().empty());
}

}  // namespace
}  // namespace vaelmoor
