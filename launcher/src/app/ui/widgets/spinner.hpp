#pragma once

#include "app/gui_app.hpp"
#include "app/ui/colour.hpp"

namespace vaelmoor::ui {

// A busy spinner of `size` points, centred in `rect`: an arc turning once a
// second, drawn in `colour`.
void spinner(gui::Rect rect, float size, Rgba colour);

}  // namespace vaelmoor::ui
