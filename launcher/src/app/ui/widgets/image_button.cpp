#include "app/ui/widgets/image_button.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/ui/painter.hpp"

namespace vaelmoor::ui {
namespace {

constexpr Rgba gold_glow{255, 205, 110, 255};
constexpr Rgba jade_glow{120, 255, 170, 255};
constexpr Rgba pressed_grey{200, 200, 200, 255};

ImGuiID id_of(std::string_view id) { return ImGui::GetID(id.data(), id.data() + id.size()); }

gui::Rect glow_rect(const ButtonLook& look, gui::Rect r) {
    const float w = r.width(), h = r.height();
    if (look.round_glow) {
        const float half = 1.1f * w;
        const gui::Point c = r.center();
        return {{c.x - half, c.y - half}, {c.x + half, c.y + half}};
    }
    const float dx = 0.08f * w + 10.0f, dy = 0.3f * h + 10.0f;
    return {{r.min.x - dx, r.min.y - dy}, {r.max.x + dx, r.max.y + dy}};
}

Rgba glow_tint(Rgba colour, float hover) {
    const float v = 0.55f * hover;
    auto byte = [](float x) { return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f)); };
    return {byte(colour.r * v + 0.5f), byte(colour.g * v + 0.5f), byte(colour.b * v + 0.5f), byte(255.0f * v + 0.5f)};
}

}  // namespace

ButtonLook button_look(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::button:
            break;
        case ButtonKind::play:
            return {TextureId::play, TextureId::play_hover, TextureId::play_disabled, TextureId::glow_soft, false,
                    gold_glow};
        case ButtonKind::win_min:
            return {TextureId::win_min, TextureId::win_min_hover, TextureId::win_min, TextureId::glow_round, true,
                    jade_glow};
        case ButtonKind::win_close:
            return {TextureId::win_close,
                    TextureId::win_close_hover,
                    TextureId::win_close,
                    TextureId::glow_round,
                    true,
                    jade_glow};
        case ButtonKind::scroll_up:
            return {TextureId::scroll_up,
                    TextureId::scroll_up_hover,
                    TextureId::scroll_up,
                    TextureId::glow_soft,
                    false,
                    jade_glow};
        case ButtonKind::scroll_down:
            return {TextureId::scroll_down,
                    TextureId::scroll_down_hover,
                    TextureId::scroll_down,
                    TextureId::glow_soft,
                    false,
                    jade_glow};
    }
    return {TextureId::button, TextureId::button_hover, TextureId::button, TextureId::glow_soft, false, gold_glow};
}

float animate_hover(std::string_view id, bool target) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = id_of(std::string(id) + "#hover");
    const float step = ImGui::GetIO().DeltaTime / hover_fade_seconds;
    float value = storage->GetFloat(key, 0.0f);
    value = target ? std::min(1.0f, value + step) : std::max(0.0f, value - step);
    storage->SetFloat(key, value);
    return value;
}

bool image_button(const WidgetContext& context, std::string_view id, gui::Rect rect, ButtonKind kind,
                  std::optional<std::string_view> label, bool enabled) {
    const bool interactive = enabled && !context.input_blocked;

    // Clicks when interactive, hover only otherwise.
    const ImGuiID widget = id_of(id);
    const ImRect bounds({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y});
    ImGui::ItemAdd(bounds, widget);
    bool hovered = false, held = false, clicked = false;
    if (interactive) {
        clicked = ImGui::ButtonBehavior(bounds, widget, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
        context.interactive_rects.push_back(rect);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else {
        hovered = ImGui::ItemHoverable(bounds, widget);
    }

    const float hover = animate_hover(id, interactive && hovered);

    // Pressed, the button sits lower.
    gui::Rect r = rect;
    if (held) {
        r.min.y += 1.5f;
        r.max.y += 1.5f;
    }

    const ButtonLook look = button_look(kind);
    const gui::Texture& normal = context.textures[enabled ? look.normal : look.disabled];
    const gui::Texture& hover_texture = context.textures[enabled ? look.hover : look.disabled];
    const bool lit = hover > 0.001f;

    // The glow behind the button, the normal image, the hover image over it.
    if (lit) paint_image(context.textures[look.glow], glow_rect(look, r), glow_tint(look.glow_colour, hover));
    paint_image(normal, r, held ? pressed_grey : white);
    if (lit) {
        const auto t = static_cast<std::uint8_t>(std::clamp(hover * 255.0f, 0.0f, 255.0f));
        const auto g = static_cast<std::uint8_t>(std::lround(0.78f * t));
        paint_image(hover_texture, r, held ? Rgba{g, g, g, t} : linear_white(t));
    }

    if (label) {
        const float size = rect.height() >= 44.0f ? 15.0f : 14.0f;
        const Rgba colour{static_cast<std::uint8_t>(std::lround(245.0f + 10.0f * hover)),
                          static_cast<std::uint8_t>(std::lround(230.0f + 17.0f * hover)),
                          static_cast<std::uint8_t>(std::lround(200.0f + 22.0f * hover)), 255};
        const gui::Point c = r.center();
        paint_text({c.x + 1.0f, c.y + 2.5f}, Anchor::center_center, {FontFamily::trajan, size, text_shadow}, *label);
        paint_text({c.x, c.y + 1.0f}, Anchor::center_center, {FontFamily::trajan, size, colour}, *label);
    }

    return interactive && clicked;
}

}  // namespace vaelmoor::ui
