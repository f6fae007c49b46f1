#pragma once

// A headless Dear ImGui context for driving the real screens and widgets:
// the real font atlas, a stand-in frame that records what the application
// asks of the window, input fed through ImGuiIO one frame at a time, and a
// read-back of what was painted, decoded from the draw lists.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/gui_app.hpp"
#include "app/ui/colour.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/gui_layer.hpp"

struct ImGuiContext;

namespace vaelmoor::test {

struct DrawnImage {
    unsigned texture = 0;
    gui::Rect rect;
    gui::Point uv_min, uv_max;
    ui::Rgba tint;               // the vertex colour as painted
    bool premultiplied = false;  // painted with premultiplied blending
};

// Untextured geometry (filled rectangles, outlines, lines) in one colour.
struct DrawnShape {
    ui::Rgba colour;  // the opaque-most vertex colour
    gui::Rect bounds;
};

struct DrawnText {
    std::string text;  // UTF-8; spaces restored from the glyph positions
    gui::Rect bounds;  // of the painted glyphs
    ui::Rgba colour;
    ui::FontFamily family = ui::FontFamily::proportional;
    float size = 0.0f;  // as painted, in points
};

struct Painted {
    std::vector<DrawnImage> images;  // in painting order
    std::vector<DrawnShape> shapes;
    std::vector<DrawnText> texts;

    std::vector<DrawnImage> images_of(unsigned texture) const;
    // Texts equal to `text`, in painting order.
    std::vector<DrawnText> texts_equal(std::string_view text) const;
    // The last text equal to `text` (the one on top), if any.
    std::optional<DrawnText> text(std::string_view text) const;
    bool has_shape(ui::Rgba colour) const;
};

// Records what the application asked of the window in one frame.
class StandInFrame final : public gui::Frame {
public:
    const gui::FrameInput& input() const override { return input_; }
    ImGuiContext* gui() const override { return gui_; }
    void request_frame_after(std::chrono::milliseconds delay) override { frame_requests.push_back(delay); }
    std::optional<gui::Rect> outer_rect() const override { return outer; }
    bool minimized() const override { return is_minimized; }
    void set_outer_position(gui::Point top_left) override { positions.push_back(top_left); }
    void minimize() override { ++minimize_commands; }
    void close() override { ++close_commands; }
    gui::Texture load_texture(const gui::RgbaImage& image, const gui::TextureOptions& options,
                              gui::Texture previous) override {
        return upload_(image, options, previous);
    }

    // What the window reports; tests set them.
    std::optional<gui::Rect> outer = gui::Rect{{320.0f, 180.0f}, {1600.0f, 900.0f}};
    bool is_minimized = false;

    // What the frame asked for.
    std::vector<std::chrono::milliseconds> frame_requests;
    std::vector<gui::Point> positions;
    int minimize_commands = 0;
    int close_commands = 0;

private:
    friend class GuiHarness;
    gui::FrameInput input_;
    ImGuiContext* gui_ = nullptr;
    gui::TextureUploader upload_;
};

class GuiHarness {
public:
    explicit GuiHarness(float pixels_per_point = 1.0f);
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    // For build_app / create_app: this context, with the fonts baked by
    // construction step 1 and the uploads recorded here.
    gui::CreationContext& creation_context() { return creation_; }
    ui::GuiLayer& layer() { return layer_; }
    ImGuiContext* context() const { return context_; }

    // Every texture uploaded, by id.
    struct Upload {
        gui::RgbaImage image;
        gui::TextureOptions options;
    };
    const Upload* upload(unsigned id) const;
    std::size_t upload_count() const { return uploads_.size(); }

    // Input for the next frame. A press or key stays down until released.
    void move_pointer(gui::Point at);
    void leave_window();  // the pointer leaves the window
    void press(int button = 0);
    // A press that the window system saw at `at`, before the pointer moved on
    // to where it is when the frame starts.
    void press_at(gui::Point at, int button = 0);
    void release(int button = 0);
    void key_down(int imgui_key);
    void key_up(int imgui_key);
    // Down for the next frame, released on the one after.
    void tap_key(int imgui_key);
    void type(std::string_view utf8);
    void set_frame_time(float seconds) { frame_time_ = seconds; }
    void set_pixels_per_point(float scale) { pixels_per_point_ = scale; }

    // One frame: `body` runs inside a full-window window without frame or
    // padding, as a screen does.
    const Painted& frame(const std::function<void()>& body);
    // One frame as the window host gives it: the application's update with
    // the stand-in frame.
    const Painted& app_frame(gui::GuiApp& app);
    // Frames of `body` for `seconds` of frame time.
    const Painted& frames_for(float seconds, const std::function<void()>& body);

    // A click at `at`: a frame with the button pressed, then one with it
    // released; returns whether `body` reported a click in either.
    bool click(gui::Point at, const std::function<bool()>& body);

    StandInFrame& stand_in() { return frame_; }
    const Painted& painted() const { return painted_; }
    // The pointer shape the last frame asked for (ImGuiMouseCursor).
    int cursor() const { return cursor_; }

private:
    void begin_frame();
    void end_frame();
    void decode();

    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    ui::GuiLayer layer_;
    gui::CreationContext creation_;
    std::map<unsigned, Upload> uploads_;
    unsigned next_texture_ = 1;
    StandInFrame frame_;
    Painted painted_;
    int cursor_ = 0;
    float frame_time_ = 1.0f / 30.0f;
    float pixels_per_point_;
    std::vector<int> keys_to_release_;
    std::vector<std::pair<int, gui::Point>> press_points_;
};

}  // namespace vaelmoor::test
