#pragma once

#include "app/gui_app.hpp"

namespace vaelmoor::gui {

// This frame's input as Dear ImGui's IO holds it after NewFrame, with the
// display scale the host measured.
FrameInput read_frame_input(float pixels_per_point);

}  // namespace vaelmoor::gui
