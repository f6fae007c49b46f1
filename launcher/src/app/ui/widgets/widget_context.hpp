#pragma once

#include <vector>

#include "app/gui_app.hpp"
#include "app/ui/textures.hpp"

namespace vaelmoor::ui {

// What a widget may use of the screen that draws it, and nothing more: the
// textures it paints with, the list of rectangles where a press does not
// drag the window (an interactive widget adds its own), and whether the
// screen takes input at all (the main screen does not under the modal, nor a
// form's links while its job runs).
struct WidgetContext {
    const Textures& textures;
    std::vector<gui::Rect>& interactive_rects;
    bool input_blocked = false;
};

}  // namespace vaelmoor::ui
