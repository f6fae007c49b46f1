#include "app/frame_input.hpp"

#include <imgui.h>

namespace vaelmoor::gui {

FrameInput read_frame_input(float pixels_per_point) {
    const ImGuiIO& io = ImGui::GetIO();
    FrameInput input;
    input.time = ImGui::GetTime();
    if (ImGui::IsMousePosValid()) input.pointer = Point{io.MousePos.x, io.MousePos.y};
    for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
        if (io.MouseClicked[button]) input.pointer_events.push_back({PointerEvent::Kind::press, button});
        if (io.MouseReleased[button]) input.pointer_events.push_back({PointerEvent::Kind::release, button});
    }
    input.escape_pressed = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    input.pixels_per_point = pixels_per_point;
    return input;
}

}  // namespace vaelmoor::gui
