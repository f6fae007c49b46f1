#pragma once

// The window host: one native window with an OpenGL 3 context and a Dear
// ImGui frame loop. The application implements `GuiApp`; the host calls it
// once per frame with a `Frame` through which it reads input and steers the
// window.

#include <expected>
#include <optional>
#include <string>

#include "app/gui_app.hpp"

namespace vaelmoor::gui {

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

// Uploads an image as an OpenGL texture (linear or nearest filtering, no
// mipmaps, clamped or repeating edges), replacing `previous` when given. Needs
// the window's OpenGL context current.
Texture upload_texture(const RgbaImage& image, const TextureOptions& options, Texture previous = {});

// Lets the painter's premultiplied-blending draw callback reach OpenGL.
void install_premultiplied_blending();

// Opens the window, builds the application and runs frames until the window
// closes. The error is the toolkit's text when the window cannot run.
std::expected<void, std::string> run_native(const std::string& app_name, WindowOptions options,
                                            const AppCreator& create);

}  // namespace vaelmoor::gui
