#pragma once

#include <string>

#include "app/gui_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/image_loaders.hpp"

struct ImGuiContext;

namespace vaelmoor::ui {

// What the launcher's GUI layer keeps beside a Dear ImGui context for the
// life of the window: the baked fonts, the image loaders and the texture
// upload. The window host (or a test harness) owns it and attaches it to the
// context, where the painter and the widgets find it.
struct GuiLayer {
    FontSet fonts;
    ImageLoaders images;
    gui::TextureUploader upload;
    float pixels_per_point = 1.0f;  // the display scale the fonts are baked at

    // Characters typed while the keyboard focus moves from one text field
    // to the next (the frames after Tab or Enter), kept for the field that
    // takes it; dropped when none does within `frames_left` frames.
    struct TypeAhead {
        std::u32string characters;
        int frames_left = 0;
        int frame = -1;  // the frame `frames_left` was last counted down in
    } type_ahead;
};

void attach_layer(ImGuiContext* context, GuiLayer* layer);
// The layer of `context`; null when none is attached.
GuiLayer* layer_of(ImGuiContext* context);
// The layer of the current context; it must have one.
GuiLayer& current_layer();

}  // namespace vaelmoor::ui
