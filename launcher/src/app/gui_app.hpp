#pragma once

// What the application sees of the window host: the frame it is handed each
// time, the interface it implements, and the context of its construction.
// Nothing here names GLFW or OpenGL, so the screens build and test without a
// window.

#include <array>
#include <chrono>
#include <cstdint>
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

struct Point {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

// (min x, min y)-(max x, max y) in points.
struct Rect {
    Point min;
    Point max;

    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Point center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    bool contains(Point p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool operator==(const Rect&) const = default;
};

struct PointerEvent {
    enum class Kind { press, release };
    Kind kind;
    int button;  // 0 left, 1 right, 2 middle, ...
    // Where a press happened, when the host knows it; the pointer may have
    // moved on before the frame.
    std::optional<Point> at = std::nullopt;
};

struct FrameInput {
    double time = 0.0;             // seconds since the window opened
    std::optional<Point> pointer;  // latest pointer position in window points
    std::vector<PointerEvent> pointer_events;
    bool escape_pressed = false;    // a key-press event of Escape this frame
    float pixels_per_point = 1.0f;  // the display scale
};

enum class TextureFilter { linear, nearest };
enum class TextureWrap { clamp, repeat };

struct TextureOptions {
    TextureFilter filter = TextureFilter::linear;
    TextureWrap wrap = TextureWrap::clamp;
    // The pixels carry premultiplied alpha; such a texture is painted with
    // premultiplied blending (ui/painter.hpp).
    bool premultiplied = false;
};

struct Texture {
    unsigned int id = 0;  // the renderer's texture name; 0 is none
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool premultiplied = false;
};

// Uploads an image, replacing `previous` when given (its id is reused).
using TextureUploader = std::function<Texture(const RgbaImage&, const TextureOptions&, Texture previous)>;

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
    virtual Texture load_texture(const RgbaImage& image, const TextureOptions& options, Texture previous = {}) = 0;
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
    // The Dear ImGui context, with the GUI layer (ui/gui_layer.hpp) attached.
    ImGuiContext* gui = nullptr;
    // Texture upload; stays valid for the life of the window.
    TextureUploader load_texture;
};

using AppCreator = std::function<std::unique_ptr<GuiApp>(CreationContext&)>;

}  // namespace vaelmoor::gui
