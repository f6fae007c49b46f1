/*
 * Opens and closes a bare ImGui window that covers the display, so that painting between the two
 * calls lands on its draw list.
 */
#include "app/ui/panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace vaelmoor::ui {

void begin_panel(const char* name, bool on_top) {
    ImGui::SetNextWindowPos({0.0f, 0.0f});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNavFocus);
    // Begin has read the three style values by now; popping them here keeps them out of whatever
    // is drawn inside the panel.
    ImGui::PopStyleVar(3);
    if (on_top) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void end_panel() { ImGui::End(); }

}  // namespace vaelmoor::ui
