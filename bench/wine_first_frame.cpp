// Start to first painted frame under Wine's X11 driver: the Windows launcher
// (vaelmoor-launcher.exe, in development mode, which fetches nothing) against
// a bare GLFW window built the same way (bench/bare_window), each started as
// a fresh Wine process in one warm prefix on a private Xvfb. A frame counts
// as painted once the window is mapped and its middle is no longer black.
// Both pay for Wine's process start; the difference is the launcher's own
// construction.
//
//   VAELMOOR_WINDOWS_BUILD=build-windows build/bench/bench_wine_first_frame [RUNS]
//
// Needs root (a network namespace of its own, so that nothing the launcher
// reaches on 127.0.0.1 is another program's).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/window_title.hpp"
#include "support/logged_program.hpp"
#include "support/private_network.hpp"
#include "support/process_run.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"
#include "support/x_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vaelmoor;
using Clock = std::chrono::steady_clock;

const fs::path wine = "/usr/lib/wine/wine64";
const fs::path wineserver = "/usr/lib/wine/wineserver64";

struct Setup {
    test::ChildEnv env;
    fs::path dir;
    std::string display;
};

int run_quietly(const Setup& setup, const fs::path& program, const std::vector<std::string>& args) {
    std::string command = "exec \"$0\"";
    for (std::size_t i = 0; i < args.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
    command += " </dev/null >/dev/null 2>&1";
    std::vector<std::string> sh_args{"-c", command, program.string()};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    return test::run_program("/bin/sh", sh_args, setup.env, std::chrono::seconds(120)).exit_code;
}

// Milliseconds from the start of `program` to its first painted frame, or a
// negative number when none came within 60 seconds.
double first_frame_ms(const Setup& setup, const fs::path& program, std::string_view title) {
    test::XConnection x(setup.display);
    const auto start = Clock::now();
    test::LoggedProgram run(wine, {program.string()}, setup.dir / "run.log", setup.env, program.parent_path());
    double elapsed = -1;
    std::optional<unsigned long> shown;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        if (!shown) {
            for (const auto window : test::titled_windows(x.display(), title)) {
                if (test::is_viewable(x.display(), window)) shown = window;
            }
        }
        if (shown && test::pixel_share(x.display(), *shown, 630, 350, 20, 20,
                                       [](int r, int g, int b) { return r + g + b > 30; }) > 0.9) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (shown) x.send_close(*shown);
    if (!run.wait_exit(std::chrono::seconds(10))) run.stop();
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* build = std::getenv("VAELMOOR_WINDOWS_BUILD");
    if (!build) {
        std::fprintf(stderr, "set VAELMOOR_WINDOWS_BUILD to the Windows build folder (tools/test.sh --windows)\n");
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path launcher = fs::path(build) / "launcher/vaelmoor-launcher.exe";
    const fs::path bare = fs::path(build) / "bench/bare_window/bare-window.exe";
    if (!fs::exists(launcher) || !fs::exists(bare)) {
        std::fprintf(stderr, "%s or %s is not built\n", launcher.c_str(), bare.c_str());
        return 2;
    }
    if (const auto network = test::enter_private_network(); !network) {
        std::fprintf(stderr, "%s\n", network.error().c_str());
        return 2;
    }
    test::TempDir root;
    test::PrivateXServer x_server;
    // Copies in a folder of their own: the launcher takes its folder as the
    // installation.
    fs::create_directories(root / "install");
    fs::copy_file(launcher, root / "install" / "Vaelmoor.exe");
    fs::copy_file(bare, root / "install" / "bare-window.exe");
    Setup setup{{{"WINEPREFIX", (root / "wine").string()},
                 {"WINEDEBUG", "-all"},
                 {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                 {"DISPLAY", x_server.display()},
                 {"OVYX_DEV", "1"}},
                root.path(),
                x_server.display()};
    fs::create_directories(root / "wine");
    if (run_quietly(setup, wineserver, {"-p"}) != 0 || run_quietly(setup, wine, {"wineboot", "-i"}) != 0) {
        std::fprintf(stderr, "cannot start Wine\n");
        return 1;
    }
    // One run each first: Wine maps its libraries into the page cache.
    first_frame_ms(setup, root / "install" / "bare-window.exe", "bare window");
    first_frame_ms(setup, root / "install" / "Vaelmoor.exe", launcher_window_title);

    std::vector<double> bare_ms, launcher_ms;
    for (int i = 0; i < runs; ++i) {
        bare_ms.push_back(first_frame_ms(setup, root / "install" / "bare-window.exe", "bare window"));
        launcher_ms.push_back(first_frame_ms(setup, root / "install" / "Vaelmoor.exe", launcher_window_title));
    }
    run_quietly(setup, wineserver, {"-k"});
    if (*std::min_element(bare_ms.begin(), bare_ms.end()) < 0 ||
        *std::min_element(launcher_ms.begin(), launcher_ms.end()) < 0) {
        std::fprintf(stderr, "a window showed no painted frame within 60 s\n");
        return 1;
    }
    const double bare_median = median(bare_ms), launcher_median = median(launcher_ms);
    std::printf("first painted frame under Wine, median of %d runs (min):\n", runs);
    std::printf("  bare GLFW window      %8.1f ms (%.1f)\n", bare_median,
                *std::min_element(bare_ms.begin(), bare_ms.end()));
    std::printf("  vaelmoor-launcher.exe %8.1f ms (%.1f)\n", launcher_median,
                *std::min_element(launcher_ms.begin(), launcher_ms.end()));
    std::printf("  difference            %8.1f ms (goal: under 150 ms)\n", launcher_median - bare_median);
    return 0;
}
