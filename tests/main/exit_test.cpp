// Closing the window ends the process at once, whatever its jobs are doing:
// exit-time clean-up must not pull the crypto library away from a job that
// is still inside it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/window_title.hpp"
#include "support/process_run.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"
#include "support/x_window.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path busy_launcher = fs::path(VAELMOOR_TEST_PROGRAMS_DIR) / "busy_launcher";

pid_t start_busy_launcher(const std::string& display, const fs::path& marker) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("BUSY_JOB_MARKER", marker.c_str(), 1);
    // The OpenGL driver's allocations are left at exit on purpose.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    ::execl(busy_launcher.c_str(), busy_launcher.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

// The wait status of `pid`, or none when it has not ended within `limit`
// (it is then killed).
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

TEST(LauncherExit, ClosingTheWindowWhileAJobHashesExitsZeroEveryTime) {
    const test::PrivateXServer x_server;
    test::XConnection x(x_server.display());
    ASSERT_TRUE(x.connected());
    test::TempDir dir;
    for (int run = 1; run <= 50; ++run) {
        const fs::path marker = dir / ("job-" + std::to_string(run));
        const pid_t pid = start_busy_launcher(x_server.display(), marker);
        ASSERT_GT(pid, 0);
        const auto window = x.wait_for_window(launcher_window_title, 60s);
        const auto started = std::chrono::steady_clock::now();
        while (!fs::exists(marker) && std::chrono::steady_clock::now() - started < 30s)
            std::this_thread::sleep_for(2ms);
        if (!window || !fs::exists(marker)) {
            (void)wait_for_end(pid, 0ms);
            FAIL() << "run " << run << ": the window or the job did not come up";
        }
        x.send_close(*window);
        const auto status = wait_for_end(pid, 30s);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "run " << run << ": " << test::describe_wait_status(status);
    }
}

}  // namespace
}  // namespace vaelmoor
