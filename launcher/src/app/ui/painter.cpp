/*
 * Turns the launcher's points, rectangles and colours into commands on the current Dear ImGui
 * window's draw list, so painting has to happen while a window is open. Text is measured with the
 * same font lookup that paints it, which keeps anchoring and returned rectangles in step with the
 * glyphs. Fonts, the display scale and cached image textures come from current_layer(). Images
 * branch on how their texture stores alpha.
 */
#include "app/ui/painter.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/ui/gui_layer.hpp"

namespace vaelmoor::ui {
namespace {

// Null until a hook is set; premultiplied_blending checks for that.
void (*blending_hook)() = nullptr;

ImVec2 v(gui::Point p) { return {p.x, p.y}; }

ImFont* font_of(FontFamily family, float size) {
    ImFont* font = current_layer().fonts.font(family, size);
    // Falls back to ImGui's current font, so callers can use the result without a null check.
    return font ? font : ImGui::GetFont();
}

ImTextureID texture_id(const gui::Texture& texture) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id));
}

}  // namespace

ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }

gui::Point measure_text(FontFamily family, float size, std::string_view text, float wrap_width) {
    const ImVec2 s =
        font_of(family, size)->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
    return {s.x, s.y};
}

float fit_font_size(FontFamily family, std::string_view text, float max_width, float largest, float smallest,
                    float step) {
    // Counted in whole steps, so that the sizes tried are exact.
    const int steps = static_cast<int>(std::lround((largest - smallest) / step));
    // Both ends are tried: from 20 down to 14 in steps of 2, `steps` is 3 and the sizes are 20,
    // 18, 16 and 14. `step` must not be zero.
    for (int i = 0; i <= steps; ++i) {
        const float size = largest - static_cast<float>(i) * step;
        if (measure_text(family, size, text).x <= max_width) return size;
    }
    return smallest;
}

gui::Rect paint_text_at(gui::Point top_left, float wrap_width, const TextStyle& style, std::string_view text) {
    ImFont* font = font_of(style.family, style.size);
    const gui::Point size = measure_text(style.family, style.size, text, wrap_width);
    painter().AddText(font, style.size, v(top_left), style.colour.packed(), text.data(), text.data() + text.size(),
                      wrap_width);
    return {top_left, {top_left.x + size.x, top_left.y + size.y}};
}

gui::Rect paint_text(gui::Point at, Anchor anchor, const TextStyle& style, std::string_view text) {
    const gui::Point size = measure_text(style.family, style.size, text);
    // Both anchors centre vertically; they differ only in whether x is the left edge or the
    // middle.
    gui::Point top_left{at.x, at.y - size.y * 0.5f};
    if (anchor == Anchor::center_center) top_left.x -= size.x * 0.5f;
    return paint_text_at(top_left, 0.0f, style, text);
}

gui::Rect paint_shadowed_text(gui::Point at, Anchor anchor, const TextStyle& style, std::string_view text) {
    paint_text({at.x + 1.0f, at.y + 1.5f}, anchor, {style.family, style.size, text_shadow}, text);
    return paint_text(at, anchor, style, text);
}

gui::Rect paint_wrapped_text(gui::Point center, float wrap_width, const TextStyle& style, std::string_view text) {
    const gui::Point size = measure_text(style.family, style.size, text, wrap_width);
    return paint_text_at({center.x - size.x * 0.5f, center.y - size.y * 0.5f}, wrap_width, style, text);
}

Rgba straight_from_premultiplied(Rgba tint) {
    if (tint.a == 0) return {0, 0, 0, 0};
    // Divides by alpha, rounding to nearest: channel 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. Channel 255 at alpha 70 would give 929, hence the clamp before narrowing to a byte.
    auto channel = [&](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::min(255u, (c * 255u + tint.a / 2u) / tint.a));
    };
    return {channel(tint.r), channel(tint.g), channel(tint.b), tint.a};
}

void paint_image(const gui::Texture& texture, gui::Rect rect, Rgba tint, gui::Point uv_min, gui::Point uv_max) {
    if (texture.id == 0 || tint.a == 0) return;
    ImDrawList& list = painter();
    if (!texture.premultiplied) {
        list.AddImage(texture_id(texture), v(rect.min), v(rect.max), v(uv_min), v(uv_max),
                      straight_from_premultiplied(tint).packed());
        return;
    }
    // The callbacks are recorded here and run when the renderer reaches them, so the order
    // matters: switch blending, draw this image, then restore the normal state for later commands.
    list.AddCallback(premultiplied_blending, nullptr);
    list.AddImage(texture_id(texture), v(rect.min), v(rect.max), v(uv_min), v(uv_max), tint.packed());
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void paint_image_bytes(std::string_view uri, std::span<const std::uint8_t> bytes, gui::Rect rect, Rgba tint) {
    GuiLayer& layer = current_layer();
    const float scale = layer.pixels_per_point;
    // Points become whole pixels, which also form the cache key: 24 points at scale 1.5 ask for 36
    // pixels. The floor of 1 keeps a tiny rectangle from asking for an empty image.
    const auto width = static_cast<std::uint32_t>(std::max(1.0f, std::round(rect.width() * scale)));
    const auto height = static_cast<std::uint32_t>(std::max(1.0f, std::round(rect.height() * scale)));
    if (auto texture = layer.images.texture(uri, bytes, width, height, layer.upload)) paint_image(*texture, rect, tint);
}

void fill_rect(gui::Rect rect, Rgba colour, float rounding) {
    painter().AddRectFilled(v(rect.min), v(rect.max), colour.packed(), rounding);
}

void stroke_rect(gui::Rect rect, Rgba colour, float rounding, float width) {
    painter().AddRect(v(rect.min), v(rect.max), colour.packed(), rounding, 0, width);
}

void paint_line(gui::Point from, gui::Point to, Rgba colour, float width) {
    painter().AddLine(v(from), v(to), colour.packed(), width);
}

void premultiplied_blending(const ImDrawList*, const ImDrawCmd*) {
    if (blending_hook) blending_hook();
}

void set_premultiplied_blending_hook(void (*hook)()) { blending_hook = hook; }

}  // namespace vaelmoor::ui
