// Vaelmoor-Game.exe, the demo game client: shows the server it was started
// for and that it holds a ticket (never the ticket), and redeems a fresh one
// through the launcher when "Reconnect" is pressed. Ends when its window
// closes.
//
// With VAELMOOR_DEMO_SCREENSHOTS naming a folder it saves "start.png" once
// drawn and "reconnect.png" after each reconnect result, for tests.

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "reconnect.hpp"

namespace {

using namespace vaelmoor;

// The window cannot be resized, so the button can sit at fixed coordinates: it ends at 24 + 160 =
// 184 of 560 across and 196 + 40 = 236 of 300 down. With the gap of 16 below it, 48 pixels remain
// for the status text.
constexpr int window_width = 560;
constexpr int window_height = 300;
const ImVec2 reconnect_position{24, 196};
const ImVec2 reconnect_size{160, 40};

// An empty optional means "not given or not valid", which the window shows as missing.
// Reconnecting needs both the port and the secret.
struct Arguments {
    std::optional<std::string> ticket;
    std::string server = "(none)";
    std::optional<std::uint16_t> refresh_port;
    std::optional<std::string> refresh_secret;
};

Arguments parse_arguments(int argc, char** argv) {
    Arguments args;
    // Arguments are read as name and value pairs, so a last name without a value is skipped:
    // "--ticket T --server" gives argc 4, and the loop ends at i = 3. An unknown name still
    // consumes the value after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--ticket") {
            args.ticket = value;
        } else if (name == "--server") {
            args.server = value;
        } else if (name == "--refresh-port") {
            unsigned port = 0;
            // The whole text must be a number from 1 to 65535. "80x" stops before the end, "-1"
            // does not parse as unsigned and "70000" fails the range check; each leaves the port
            // unset, which keeps the Reconnect button disabled.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (error == std::errc() && end == value.data() + value.size() && port > 0 && port <= 65535)
                args.refresh_port = static_cast<std::uint16_t>(port);
        } else if (name == "--refresh-secret") {
            args.refresh_secret = value;
        } else {
            // Only the name is logged, since the value could be a secret given under a mistyped
            // option.
            log_stderr("[DEMO-GAME] Ignoring unknown argument " + std::string(name));
        }
    }
    return args;
}

// Reads the back buffer, so it must run after the frame is drawn and before the buffers are
// swapped; after a swap the back buffer's content is undefined.
void save_screenshot(GLFWwindow* window, const char* name) {
    const char* folder = std::getenv("VAELMOOR_DEMO_SCREENSHOTS");
    if (!folder) return;
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    // Rows are read without padding, to match the stride of width * 4 given to the PNG writer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL returns the bottom row first, while a PNG starts at the top.
    stbi_flip_vertically_on_write(1);
    const std::string path = (std::filesystem::path(folder) / name).string();
    if (!stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4))
        log_stderr("[DEMO-GAME] Could not save " + path);
}

// The future doubles as the state of a reconnect: valid from the press of the button until draw()
// takes the result. Because it comes from std::async, destroying the object waits for a request
// still running.
class DemoGame {
public:
    explicit DemoGame(Arguments args) : args_(std::move(args)) {}

    // One frame's widgets; true when a reconnect result was just shown.
    bool draw() {
        bool result_arrived = false;
        // A wait of zero seconds polls without stalling the frame. valid() has to come first, as
        // waiting on a future without a task is undefined; get() then makes it invalid again,
        // which frees the button.
        if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            const auto result = pending_.get();
            // After a failed refresh the earlier ticket is kept.
            if (result.ok) args_.ticket = result.ticket;
            status_ = result.message;
            log_stderr("[DEMO-GAME] Reconnect: " + result.message);
            result_arrived = true;
        }

        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::Begin("demo_game", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextColored(ImVec4(0.85f, 0.72f, 0.42f, 1.0f), "Vaelmoor: Quenmark");
        ImGui::TextDisabled("Demo game client of the development backend");
        ImGui::Separator();
        ImGui::Text("Server: %s", args_.server.c_str());
        if (args_.ticket)
            ImGui::Text("Game ticket: held (%zu characters)", args_.ticket->size());
        else
            ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.5f, 1.0f), "Game ticket: none");
        if (args_.refresh_port)
            ImGui::Text("Launcher ticket refresh: 127.0.0.1:%u", static_cast<unsigned>(*args_.refresh_port));
        else
            ImGui::TextDisabled("Launcher ticket refresh: not offered");

        // start_reconnect() dereferences both optionals and overwrites the future, so it relies on
        // this condition: a disabled button never reports a press.
        const bool can_reconnect = args_.refresh_port && args_.refresh_secret && !pending_.valid();
        ImGui::SetCursorPos(reconnect_position);
        ImGui::BeginDisabled(!can_reconnect);
        if (ImGui::Button(pending_.valid() ? "Reconnecting..." : "Reconnect", reconnect_size)) start_reconnect();
        ImGui::EndDisabled();
        ImGui::SetCursorPos(ImVec2(reconnect_position.x, reconnect_position.y + reconnect_size.y + 16));
        // The status can hold text from the launcher's answer, so it is passed as an argument and
        // percent signs in it are not read as formats.
        ImGui::TextWrapped("%s", status_.c_str());
        ImGui::End();
        return result_arrived;
    }

    bool waiting() const { return pending_.valid(); }

private:
    void start_reconnect() {
        log_stderr("[DEMO-GAME] Reconnect: asking the launcher for a fresh ticket");
        status_ = "Asking the launcher for a fresh ticket...";
        // std::async copies the port and the secret, so the worker thread never touches args_.
        pending_ =
            std::async(std::launch::async, demo::redeem_fresh_ticket, *args_.refresh_port, *args_.refresh_secret);
    }

    Arguments args_;
    std::string status_ = "Connected. Press Reconnect to redeem a fresh ticket.";
    std::future<demo::ReconnectResult> pending_;
};

}  // namespace

int main(int argc, char** argv) {
    Arguments args = parse_arguments(argc, argv);
    log_stderr("[DEMO-GAME] Started for server " + args.server + "; ticket " +
               (args.ticket ? "held (len=" + std::to_string(args.ticket->size()) + ")" : std::string("missing")) +
               "; ticket refresh " + (args.refresh_port && args.refresh_secret ? "offered" : "not offered"));

    if (!glfwInit()) {
        log_stderr("[DEMO-GAME] Error: cannot start the window system");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window =
        glfwCreateWindow(window_width, window_height, "Vaelmoor: Quenmark - demo game", nullptr, nullptr);
    if (!window) {
        log_stderr("[DEMO-GAME] Error: cannot open the window");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Without a file name ImGui neither loads nor saves window settings on disk.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    constexpr const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (std::filesystem::exists(font)) ImGui::GetIO().Fonts->AddFontFromFileTTF(font, 17.0f);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");

    DemoGame game(std::move(args));
    int frame = 0;
    int screenshot_at = 3;
    const char* screenshot_name = "start.png";
    while (!glfwWindowShouldClose(window)) {
        // Wakes now and then to pick up a reconnect result.
        glfwWaitEventsTimeout(game.waiting() ? 0.05 : 0.5);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        if (game.draw()) {
            // The counter rises after drawing: a result at frame 10 sets 12, this pass reaches 11
            // and the next one saves the picture.
            screenshot_at = frame + 2;
            screenshot_name = "reconnect.png";
        }
        ImGui::Render();
        int width = 0, height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.08f, 0.07f, 0.10f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (++frame == screenshot_at) save_screenshot(window, screenshot_name);
        glfwSwapBuffers(window);
    }
    log_stderr("[DEMO-GAME] Window closed; exiting");
    // The backends go before the ImGui context they use, and the window, which owns the OpenGL
    // context, goes last.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    // No glfwTerminate: it unloads the OpenGL driver, whose few bytes kept
    // until exit would then be reported as leaks of an unknown module.
    return 0;
}
