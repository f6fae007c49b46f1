// Exec to the first map of the launcher's window under the X server named by
// DISPLAY, against a bare GLFW window made with the launcher's window hints
// (this executable, started with "--bare"), which maps as soon as it can.
// Both in turn, 7 times; the medians count and "over_ms" is their difference.
// VAELMOOR_FIRST_MAP_LAUNCHER names another launcher build to time instead,
// for a figure from before a change.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "median.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string self_path;

pid_t start(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Development mode: the update check ends at once and nothing is fetched.
    ::setenv("OVYX_DEV", "1", 1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// Milliseconds from the fork to the first MapNotify of a top-level window,
// or a negative value when none came within 10 s.
double exec_to_map(Display* display, const std::vector<std::string>& argv) {
    XSync(display, True);  // drop what earlier runs left
    const auto begin = Clock::now();
    const pid_t pid = start(argv);
    double ms = -1;
    const int fd = ConnectionNumber(display);
    while (Clock::now() - begin < std::chrono::seconds(10)) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && ms < 0)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        }
        if (ms >= 0) break;
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        timeval wait{0, 20000};
        ::select(fd + 1, &read, nullptr, nullptr, &wait);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return ms;
}

void ExecToFirstMap(benchmark::State& state) {
    Display* display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    if (!display) {
        state.SkipWithError("needs an X server in DISPLAY");
        return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    constexpr int rounds = 7;
    const char* other = std::getenv("VAELMOOR_FIRST_MAP_LAUNCHER");
    const std::string launcher_path = other && *other ? other : VAELMOOR_LAUNCHER_PATH;
    for (auto _ : state) {
        std::vector<double> launcher, bare;
        for (int round = 0; round < rounds; ++round) {
            const double l = exec_to_map(display, {launcher_path});
            const double b = exec_to_map(display, {self_path, "--bare"});
            if (l < 0 || b < 0) {
                state.SkipWithError(l < 0 ? "the launcher's window never mapped" : "the bare window never mapped");
                break;
            }
            launcher.push_back(l);
            bare.push_back(b);
        }
        if (launcher.size() < rounds) break;
        const double l = median(launcher), b = median(bare);
        state.SetIterationTime((l - b) / 1000);
        state.counters["launcher_ms"] = l;
        state.counters["bare_ms"] = b;
        state.counters["over_ms"] = l - b;
        state.counters["launcher_min_ms"] = *std::ranges::min_element(launcher);
        state.counters["launcher_max_ms"] = *std::ranges::max_element(launcher);
        state.counters["bare_min_ms"] = *std::ranges::min_element(bare);
        state.counters["bare_max_ms"] = *std::ranges::max_element(bare);
    }
    XCloseDisplay(display);
}
BENCHMARK(ExecToFirstMap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The launcher's window hints (app/window_host.cpp) and nothing else: the
// window shown once made, then frames cleared until the process is killed.
int run_bare() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "bare", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glfwShowWindow(window);
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        glfwSwapBuffers(window);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    self_path = argv[0];
    if (argc > 1 && std::string(argv[1]) == "--bare") return run_bare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
