// Idle cost under the X server named by DISPLAY: the CPU time per second of
// wall time of the launcher (development mode, so the update check ends at
// once; no input) over 20 s, and the same for the toolkit's own floor, a
// bare GLFW + Dear ImGui window that draws one full-window texture at 30
// frames a second, which this executable runs when started with "--floor".

#define GLFW_INCLUDE_NONE
#include <imgui_impl_opengl3_loader.h>
// after the loader, which declares the OpenGL calls
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window_host.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto settle = 3s;
constexpr auto measured = 20s;

std::string self_path;

// utime + stime of `pid`, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    if (f.size() < 13) return 0.0;
    // Fields 14 and 15 of the line; 3 is the first after the name.
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t start(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setenv("OVYX_DEV", "1", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

void measure(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server in DISPLAY");
        return;
    }
    for (auto _ : state) {
        const pid_t pid = start(argv);
        std::this_thread::sleep_for(settle);
        const double cpu_before = cpu_seconds(pid);
        const auto wall_before = Clock::now();
        std::this_thread::sleep_for(measured);
        const double cpu = cpu_seconds(pid) - cpu_before;
        const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        state.counters["cpu_per_wall_second"] = cpu / wall;
        state.counters["cpu_ms_per_second"] = 1000.0 * cpu / wall;
    }
}

void LauncherIdle(benchmark::State& state) { measure(state, {VAELMOOR_LAUNCHER_PATH}); }
void BareToolkitFloor(benchmark::State& state) { measure(state, {self_path, "--floor"}); }
BENCHMARK(LauncherIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BareToolkitFloor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The floor: what any window of this toolkit costs to stay on screen.
int run_floor() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "floor", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    vaelmoor::gui::RgbaImage image;
    image.width = 1280;
    image.height = 720;
    image.pixels.assign(1280u * 720u * 4u, 128);
    const vaelmoor::gui::Texture texture = vaelmoor::gui::upload_texture(image, {});
    auto next = Clock::now();
    while (!glfwWindowShouldClose(window)) {
        const auto wait = next - Clock::now();
        if (wait > Clock::duration::zero())
            glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
        else
            glfwPollEvents();
        next = Clock::now() + 33ms;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id)),
                                                 {0, 0}, {1280, 720});
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    self_path = argv[0];
    if (argc > 1 && std::string(argv[1]) == "--floor") return run_floor();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
