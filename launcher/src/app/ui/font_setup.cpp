/*
 * Builds a context's fonts at the scale kept in its GUI layer, and again when that scale changes.
 * A context without a layer is left alone.
 */
#include <imgui.h>

#include <cmath>

#include "app/ui/fonts.hpp"
#include "app/ui/gui_layer.hpp"

namespace vaelmoor::ui {

void set_up_fonts(ImGuiContext* context) {
    GuiLayer* layer = layer_of(context);
    if (!layer) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    layer->fonts.build(*io.Fonts, layer->pixels_per_point, prebaked_font_atlas(layer->pixels_per_point));
    // Sizes are in points; the fonts are baked in pixels.
    io.FontGlobalScale = 1.0f;
    io.FontDefault = layer->fonts.font(FontFamily::proportional, 16.0f);
    ImGui::SetCurrentContext(previous);
}

void ensure_fonts(ImGuiContext* context) {
    if (GuiLayer* layer = layer_of(context)) refresh_fonts_for_scale(context, layer->pixels_per_point);
}

bool refresh_fonts_for_scale(ImGuiContext* context, float pixels_per_point) {
    GuiLayer* layer = layer_of(context);
    if (!layer) return false;
    // A move from 1.0 to 1.0005 keeps the fonts; one to 1.25 rebuilds them.
    if (layer->fonts.built() && std::fabs(pixels_per_point - layer->fonts.pixels_per_point()) < 0.001f) return false;
    // Stored before the call because set_up_fonts takes the scale from the layer.
    layer->pixels_per_point = pixels_per_point;
    set_up_fonts(context);
    return true;
}

}  // namespace vaelmoor::ui
