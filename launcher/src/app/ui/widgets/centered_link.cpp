#include "app/ui/widgets/centered_link.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/ui/painter.hpp"

namespace vaelmoor::ui {
namespace {

constexpr float link_font_size = 18.0f;
constexpr Rgba prefix_colour{50, 36, 24, 255};
constexpr Rgba link_colour{125, 55, 30, 255};
constexpr Rgba link_hover_colour{40, 130, 80, 255};

}  // namespace

bool centered_link(const WidgetContext& context, std::string_view id, float y, std::string_view prefix,
                   std::string_view link) {
    // Both parts measured unwrapped, the line centred on the window.
    const float prefix_width = measure_text(FontFamily::centaur, link_font_size, prefix).x;
    const float link_width = measure_text(FontFamily::centaur, link_font_size, link).x;
    const float start = link_center_x - (prefix_width + link_width) * 0.5f;

    if (!prefix.empty())
        paint_text({start, y}, Anchor::left_center, {FontFamily::centaur, link_font_size, prefix_colour}, prefix);

    const float left = start + prefix_width, right = left + link_width;
    const gui::Rect hit{{left, y - 11.0f}, {right, y + 11.0f}};
    const bool interactive = !context.input_blocked;
    const ImGuiID widget = ImGui::GetID(id.data(), id.data() + id.size());
    const ImRect bounds({hit.min.x, hit.min.y}, {hit.max.x, hit.max.y});
    ImGui::ItemAdd(bounds, widget);
    bool hovered = false, held = false, clicked = false;
    if (interactive)
        clicked = ImGui::ButtonBehavior(bounds, widget, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    else
        ImGui::ItemHoverable(bounds, widget);
    context.interactive_rects.push_back(hit);

    Rgba colour = link_colour;
    if (interactive && hovered) {
        colour = link_hover_colour;
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }

    paint_text({left, y}, Anchor::left_center, {FontFamily::centaur, link_font_size, colour}, link);
    paint_line({left, y + 9.0f}, {right, y + 9.0f}, colour, 1.0f);
    return interactive && clicked;
}

}  // namespace vaelmoor::ui
