#include "app/window_host.hpp"

#define GLFW_INCLUDE_NONE
#include <imgui_impl_opengl3_loader.h>
// The renderer's loader declares only what the renderer itself needs.
#ifndef GL_NEAREST
#define GL_NEAREST 0x2600
#endif
#ifndef GL_REPEAT
#define GL_REPEAT 0x2901
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_TEXTURE_WRAP_S
#define GL_TEXTURE_WRAP_S 0x2802
#endif
#ifndef GL_TEXTURE_WRAP_T
#define GL_TEXTURE_WRAP_T 0x2803
#endif
#ifndef GL_UNPACK_ALIGNMENT
#define GL_UNPACK_ALIGNMENT 0x0CF5
#endif
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <future>
#include <string_view>
#include <vector>

#include "app/frame_input.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/gui_layer.hpp"
#include "app/ui/painter.hpp"

namespace vaelmoor::gui {
namespace {

using Clock = std::chrono::steady_clock;

std::string last_glfw_error;

void on_glfw_error(int code, const char* description) {
    last_glfw_error = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}

std::string glfw_failure(std::string_view what) {
    std::string text(what);
    if (!last_glfw_error.empty()) text += ": " + last_glfw_error;
    return text;
}

class GlfwFrame final : public Frame {
public:
    // `units_per_point`: window-system units (pixels on X11 and Windows) per
    // point, so that the application sees the window in points.
    GlfwFrame(GLFWwindow* window, ImGuiContext* gui, FrameInput input, float units_per_point)
        : window_(window), gui_(gui), input_(std::move(input)), units_(units_per_point) {}

    const FrameInput& input() const override { return input_; }
    ImGuiContext* gui() const override { return gui_; }

    void request_frame_after(std::chrono::milliseconds delay) override {
        const auto at = Clock::now() + delay;
        if (!next_frame_ || at < *next_frame_) next_frame_ = at;
    }

    std::optional<Rect> outer_rect() const override {
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetWindowPos(window_, &x, &y);
        glfwGetWindowSize(window_, &w, &h);
        const float fx = static_cast<float>(x) / units_, fy = static_cast<float>(y) / units_;
        return Rect{{fx, fy}, {fx + static_cast<float>(w) / units_, fy + static_cast<float>(h) / units_}};
    }

    bool minimized() const override { return glfwGetWindowAttrib(window_, GLFW_ICONIFIED) != 0; }

    void set_outer_position(Point top_left) override { position_ = top_left; }
    void minimize() override { minimize_ = true; }
    void close() override { close_ = true; }

    Texture load_texture(const RgbaImage& image, const TextureOptions& options, Texture previous) override {
        return upload_texture(image, options, previous);
    }

    // Viewport commands wait until the frame has been drawn.
    void apply_commands() {
        if (position_)
            glfwSetWindowPos(window_, static_cast<int>(std::lround(position_->x * units_)),
                             static_cast<int>(std::lround(position_->y * units_)));
        if (minimize_) glfwIconifyWindow(window_);
        if (close_) glfwSetWindowShouldClose(window_, GLFW_TRUE);
    }

    std::optional<Clock::time_point> next_frame() const { return next_frame_; }

private:
    GLFWwindow* window_;
    ImGuiContext* gui_;
    FrameInput input_;
    std::optional<Clock::time_point> next_frame_;
    float units_;
    std::optional<Point> position_;
    bool minimize_ = false;
    bool close_ = false;
};

void center_on_primary_monitor(GLFWwindow* window) {
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return;
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    if (!mode) return;
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitor, &mx, &my);
    glfwSetWindowPos(window, mx + (mode->width - width) / 2, my + (mode->height - height) / 2);
}

// Owns what run_native sets up, so every return path tears it down in order.
// Dear ImGui 1.86 reads keys as state at each frame, so a key pressed and
// released between two frames (a quick tap, or keys replayed at once by an
// input tool or a remote desktop) would never be seen. Such a tap is held
// down for the one frame that follows instead.
class KeyTaps {
public:
    // Chained before the backend's own key callback, which sets the state.
    static void on_key(GLFWwindow*, int key, int, int action, int) {
        if (key < 0 || key >= IM_ARRAYSIZE(ImGuiIO::KeysDown)) return;
        auto& taps = instance();
        if (action == GLFW_PRESS) {
            taps.pressed_.push_back(key);
            std::erase(taps.tapped_, key);
        } else if (action == GLFW_RELEASE && std::ranges::find(taps.pressed_, key) != taps.pressed_.end()) {
            taps.tapped_.push_back(key);
        }
    }
    // Before the frame: the taps since the last one count as held.
    static void hold() { instance().set(true); }
    // After the frame: they are released, and the next frame starts afresh.
    static void release() {
        auto& taps = instance();
        taps.set(false);
        taps.pressed_.clear();
        taps.tapped_.clear();
    }

private:
    static KeyTaps& instance() {
        static KeyTaps taps;
        return taps;
    }
    void set(bool down) const {
        if (tapped_.empty()) return;
        ImGuiIO& io = ImGui::GetIO();
        for (int key : tapped_) io.KeysDown[key] = down;
        io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
        io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
        io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    }
    std::vector<int> pressed_;  // since the last frame
    std::vector<int> tapped_;   // pressed and released since the last frame
};

// The pointer is read once a frame, so on a slow frame a press followed by a
// movement would be seen where the pointer has gone, and a drag would lose
// its first steps. The events carry where each press happened.
class PressPoints {
public:
    static void on_motion(GLFWwindow*, double x, double y) { instance().motion_ = Point{float(x), float(y)}; }
    // Chained before the backend's own button callback.
    static void on_button(GLFWwindow* window, int button, int action, int) {
        if (action != GLFW_PRESS || button < 0 || button >= IM_ARRAYSIZE(ImGuiIO::MouseDown)) return;
        auto& points = instance();
        // Without a movement since the last frame the pointer is where it
        // was; a remembered position may predate a move of the window.
        Point at = points.motion_.value_or(Point{});
        if (!points.motion_) {
            double x = 0.0, y = 0.0;
            glfwGetCursorPos(window, &x, &y);
            at = Point{float(x), float(y)};
        }
        points.presses_[button] = at;
    }
    // `units`: window-system units per point.
    static void annotate(FrameInput& input, float units) {
        auto& points = instance();
        for (PointerEvent& e : input.pointer_events)
            if (e.kind == PointerEvent::Kind::press && points.presses_[e.button])
                e.at = Point{points.presses_[e.button]->x / units, points.presses_[e.button]->y / units};
    }
    static void next_frame() {
        auto& points = instance();
        points.motion_.reset();
        for (auto& p : points.presses_) p.reset();
    }

private:
    static PressPoints& instance() {
        static PressPoints points;
        return points;
    }
    std::optional<Point> motion_;
    std::array<std::optional<Point>, IM_ARRAYSIZE(ImGuiIO::MouseDown)> presses_;
};

struct Session {
    GLFWwindow* window = nullptr;
    ImGuiContext* gui = nullptr;
    bool glfw_backend = false;
    bool gl_backend = false;

    ~Session() {
        if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_backend) ImGui_ImplGlfw_Shutdown();
        if (gui) ImGui::DestroyContext(gui);
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }
};

void premultiplied_blend_function() {
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Where window-system units are pixels (X11, Windows) the backend hands
// Dear ImGui pixels: turn its display size and pointer into points, so that
// every screen coordinate stays in points at any display scale. Returns the
// units per point.
float to_points(GLFWwindow* window, float pixels_per_point) {
    int width = 0, height = 0, fb_width = 0, fb_height = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetFramebufferSize(window, &fb_width, &fb_height);
    if (!(pixels_per_point > 0.0f) || width <= 0 || height <= 0) return 1.0f;
    // Units that are already points have a framebuffer larger than the window.
    const bool units_are_pixels = fb_width == width;
    if (!units_are_pixels || std::fabs(pixels_per_point - 1.0f) < 0.001f) return 1.0f;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {static_cast<float>(width) / pixels_per_point, static_cast<float>(height) / pixels_per_point};
    io.DisplayFramebufferScale = {pixels_per_point, pixels_per_point};
    if (io.MousePos.x > -FLT_MAX * 0.5f && io.MousePos.y > -FLT_MAX * 0.5f)
        io.MousePos = {io.MousePos.x / pixels_per_point, io.MousePos.y / pixels_per_point};
    return pixels_per_point;
}

}  // namespace

Texture upload_texture(const RgbaImage& image, const TextureOptions& options, Texture previous) {
    GLuint id = previous.id;
    if (id == 0) glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    const GLint gl_filter = options.filter == TextureFilter::linear ? GL_LINEAR : GL_NEAREST;
    const GLint gl_wrap = options.wrap == TextureWrap::repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.empty() ? nullptr : image.pixels.data());
    return Texture{id, image.width, image.height, options.premultiplied};
}

void install_premultiplied_blending() { ui::set_premultiplied_blending_hook(premultiplied_blend_function); }

std::expected<void, std::string> run_native(const std::string& app_name, WindowOptions options,
                                            const AppCreator& create) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return std::unexpected(glfw_failure("Cannot initialise the window system"));
    Session session;

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, options.transparent ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, options.decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, options.multisampling);
    glfwWindowHint(GLFW_DEPTH_BITS, options.depth_bits);
    glfwWindowHint(GLFW_STENCIL_BITS, options.stencil_bits);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once it stands at its place
    // The size is in points: on a scaled display the window grows with the scale.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_name.c_str());

    // The GUI context comes first, so that its fonts bake on another core
    // while the window and its OpenGL context come up, which takes longer.
    // The window's display scale is its monitor's; should it differ, the
    // fonts bake again below.
    IMGUI_CHECKVERSION();
    session.gui = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no stored window state
    ImGui::GetIO().LogFilename = nullptr;
    ui::GuiLayer layer;
    layer.upload = [](const RgbaImage& image, const TextureOptions& options, Texture previous) {
        return upload_texture(image, options, previous);
    };
    float scale_x = 1.0f, scale_y = 1.0f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &scale_x, &scale_y);
    layer.pixels_per_point = scale_x;
    ui::attach_layer(session.gui, &layer);
    // Joined on every return path before the context goes.
    auto fonts = std::async(std::launch::async, [gui = session.gui] { ui::set_up_fonts(gui); });

    session.window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!session.window) return std::unexpected(glfw_failure("Cannot open the window"));
    GLFWwindow* window = session.window;

    if (options.icon && options.icon->width > 0 && options.icon->height > 0) {
        GLFWimage icon{static_cast<int>(options.icon->width), static_cast<int>(options.icon->height),
                       options.icon->pixels.data()};
        glfwSetWindowIcon(window, 1, &icon);
    }
    if (options.centered) center_on_primary_monitor(window);

    glfwMakeContextCurrent(window);
    glfwSwapInterval(options.vsync ? 1 : 0);

    fonts.get();
    glfwSetKeyCallback(window, KeyTaps::on_key);
    glfwSetCursorPosCallback(window, PressPoints::on_motion);
    glfwSetMouseButtonCallback(window, PressPoints::on_button);
    session.glfw_backend = ImGui_ImplGlfw_InitForOpenGL(window, true);
    session.gl_backend = session.glfw_backend && ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!session.gl_backend) return std::unexpected(std::string("Cannot set up the OpenGL renderer"));

    install_premultiplied_blending();
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    layer.pixels_per_point = scale_x;
    CreationContext context;
    context.gui = session.gui;
    context.load_texture = layer.upload;
    std::unique_ptr<GuiApp> app = create(context);

    glfwShowWindow(window);

    std::optional<Clock::time_point> next_frame = Clock::now();
    while (!glfwWindowShouldClose(window)) {
        if (!next_frame) {
            glfwWaitEvents();
        } else {
            const auto wait = *next_frame - Clock::now();
            if (wait > Clock::duration::zero())
                glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
            else
                glfwPollEvents();
        }
        if (glfwWindowShouldClose(window)) break;

        // The atlas cannot change inside a frame: a new display scale rebakes
        // the fonts here, and the renderer uploads them again.
        glfwGetWindowContentScale(window, &scale_x, &scale_y);
        if (ui::refresh_fonts_for_scale(session.gui, scale_x)) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        const float units = to_points(window, scale_x);
        KeyTaps::hold();
        ImGui::NewFrame();

        FrameInput input = read_frame_input(scale_x);
        PressPoints::annotate(input, units);
        GlfwFrame frame(window, session.gui, std::move(input), units);
        app->update(frame);
        KeyTaps::release();
        PressPoints::next_frame();

        ImGui::Render();
        int fb_width = 0, fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        glViewport(0, 0, fb_width, fb_height);
        const auto clear = app->clear_color();
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);

        frame.apply_commands();
        next_frame = frame.next_frame();
    }
    app->on_exit();
    app.reset();
    ui::attach_layer(session.gui, nullptr);
    return {};
}

}  // namespace vaelmoor::gui
