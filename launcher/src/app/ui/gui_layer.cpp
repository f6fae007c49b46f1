/*
 * Keeps a GUI layer pointer in a Dear ImGui context's user data and reads it back, without owning
 * it.
 */
#include "app/ui/gui_layer.hpp"

#include <imgui.h>

#include <cassert>

namespace vaelmoor::ui {

// Dear ImGui leaves IO::UserData to the application; ours holds the layer.
void attach_layer(ImGuiContext* context, GuiLayer* layer) {
    // GetIO serves the current context alone, so the target is made current briefly and the
    // caller's context restored.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImGui::GetIO().UserData = layer;
    ImGui::SetCurrentContext(previous);
}

GuiLayer* layer_of(ImGuiContext* context) {
    if (!context) return nullptr;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    auto* layer = static_cast<GuiLayer*>(ImGui::GetIO().UserData);
    ImGui::SetCurrentContext(previous);
    return layer;
}

GuiLayer& current_layer() {
    auto* layer = static_cast<GuiLayer*>(ImGui::GetIO().UserData);
    // Callers that may have no layer use layer_of and test for null.
    assert(layer && "no GUI layer attached to the current Dear ImGui context");
    return *layer;
}

}  // namespace vaelmoor::ui
