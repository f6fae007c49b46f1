#pragma once

// Painting on the current Dear ImGui window's draw list, in window points.
// Texts are anchored at a point and return the rectangle they cover.

#include <cstdint>
#include <span>
#include <string_view>

#include "app/gui_app.hpp"
#include "app/ui/colour.hpp"
#include "app/ui/fonts.hpp"

struct ImDrawList;
struct ImDrawCmd;

namespace vaelmoor::ui {

enum class Anchor { left_center, center_center };

struct TextStyle {
    FontFamily family;
    float size;  // in points
    Rgba colour;
};

// The size of `text` laid out in one line, or wrapped at `wrap_width`
// points when that is positive.
gui::Point measure_text(FontFamily family, float size, std::string_view text, float wrap_width = 0.0f);

// The largest size from `largest` down to `smallest` in steps of `step` at
// which `text` is at most `max_width` wide in one line; `smallest` when none
// is. Measured by scaling a baked font; paint at a baked size (fonts.cpp).
float fit_font_size(FontFamily family, std::string_view text, float max_width, float largest, float smallest,
                    float step);

// Paints one line of text anchored at `at`.
gui::Rect paint_text(gui::Point at, Anchor anchor, const TextStyle& style, std::string_view text);

// The same text first in (0, 0, 0, 170) offset by (+1, +1.5), then in its
// colour. Returns the rectangle of the text itself.
gui::Rect paint_shadowed_text(gui::Point at, Anchor anchor, const TextStyle& style, std::string_view text);

// Lays `text` out wrapped at `wrap_width` and paints it with its top-left
// corner at `center` minus half its size, so that it is centred there.
gui::Rect paint_wrapped_text(gui::Point center, float wrap_width, const TextStyle& style, std::string_view text);

// Paints `text`, wrapped at `wrap_width` when positive, with its top-left
// corner at `top_left`.
gui::Rect paint_text_at(gui::Point top_left, float wrap_width, const TextStyle& style, std::string_view text);

// Paints `texture` stretched over `rect` with a premultiplied tint. A
// straight texture takes the tint as the equal straight vertex colour; a
// premultiplied one is drawn with premultiplied blending, which also gives
// the tints no straight colour can (the linear-alpha whites).
void paint_image(const gui::Texture& texture, gui::Rect rect, Rgba tint, gui::Point uv_min = {0.0f, 0.0f},
                 gui::Point uv_max = {1.0f, 1.0f});

// Paints the image at `uri` (made from `bytes` by the context's image
// loaders, at the size in pixels it is shown at) over `rect` with a
// premultiplied tint. Nothing when no loader takes it.
void paint_image_bytes(std::string_view uri, std::span<const std::uint8_t> bytes, gui::Rect rect, Rgba tint);

void fill_rect(gui::Rect rect, Rgba colour, float rounding = 0.0f);
void stroke_rect(gui::Rect rect, Rgba colour, float rounding, float width);
void paint_line(gui::Point from, gui::Point to, Rgba colour, float width);

// The draw callback that switches the renderer to premultiplied blending
// for the commands after it; the window host installs the renderer's side.
// Without one (no renderer, as in the headless tests) it does nothing.
void premultiplied_blending(const ImDrawList* list, const ImDrawCmd* command);
void set_premultiplied_blending_hook(void (*hook)());

// The painter's target: the current window's draw list.
ImDrawList& painter();

// A straight vertex colour that gives a premultiplied tint's pixels over a
// straight texture; channels above the alpha are clamped.
Rgba straight_from_premultiplied(Rgba tint);

}  // namespace vaelmoor::ui
