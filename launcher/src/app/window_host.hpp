#pragma once

// The window host: one native window with an OpenGL 3 context and a Dear
// ImGui frame loop. The application implements `GuiApp`; the host calls it
// once per frame with a `Frame` through which it reads input and steers the
// window.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImGuiContext;

namespace vaelmoor::gui {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row by row
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct WindowOptions {
    std::string title;
    int width = 1280;  // inner size in points
    int height = 720;
    bool resizable = false;
    bool transparent = true;
    bool decorated = false;
    std::optional<RgbaImage> icon;
    bool centered = true;
    bool vsync = true;
    bool hardware_acceleration_preferred = true;
    int multisampling = 0;
    int depth_bits = 0;
    int stencil_bits = 0;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rect {
    Point min;
    Point max;
};

struct PointerEvent {
    enum class Kind { press, release };
    Kind kind;
    int button;  // 0 left, 1 right, 2 middle, ...
};

struct FrameInput {
    double time = 0.0;             // seconds since the window opened
    std::optional<Point> pointer;  // latest pointer position in window points
    std::vector<PointerEvent> pointer_events;
    bool escape_pressed = false;    // a key-press event of Escape this frame
    float pixels_per_point = 1.0f;  // the display scale
};

enum class TextureFilter { linear, nearest };

struct Texture {
    unsigned int id = 0;  // the OpenGL texture name; 0 is none
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What one frame can see and ask of the window.
class Frame {
public:
    virtual ~Frame() = default;
    virtual const FrameInput& input() const = 0;
    virtual ImGuiContext* gui() const = 0;

    // The next frame comes after `delay` at the latest (the earliest request
    // of a frame wins), or at once.
    virtual void request_frame_after(std::chrono::milliseconds delay) = 0;
    void request_frame_now() { request_frame_after(std::chrono::milliseconds(0)); }

    virtual std::optional<Rect> outer_rect() const = 0;
    virtual bool minimized() const = 0;

    // Viewport commands, carried out after the frame.
    virtual void set_outer_position(Point top_left) = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;

    // Uploads an image, replacing `previous` when given.
    virtual Texture load_texture(const RgbaImage& image, TextureFilter filter, Texture previous = {}) = 0;
};

// The application interface, in the toolkit's slot order.
class GuiApp {
public:
    virtual ~GuiApp() = default;
    virtual void update(Frame& frame) = 0;
    virtual void save() {}
    virtual void on_exit() {}
    virtual std::chrono::seconds auto_save_interval() const { return std::chrono::seconds(30); }
    virtual std::array<float, 4> clear_color() const { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    virtual bool persist_gui_memory() const { return true; }
    virtual void raw_input_hook() {}
};

struct CreationContext {
    ImGuiContext* gui = nullptr;
    // Upload of textures during construction, before the first frame.
    std::function<Texture(const RgbaImage&, TextureFilter)> load_texture;
};

using AppCreator = std::function<std::unique_ptr<GuiApp>(CreationContext&)>;

// Opens the window, builds the application and runs frames until the window
// closes. The error is the toolkit's text when the window cannot run.
std::expected<void, std::string> run_native(const std::string& app_name, WindowOptions options,
                                            const AppCreator& create);

}  // namespace vaelmoor::gui
