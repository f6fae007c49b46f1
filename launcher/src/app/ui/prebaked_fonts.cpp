/*
 * Picks the embedded font atlas for scale 1 or 2, within 0.001; another scale, such as 1.5, gets
 * an empty span.
 */
#include <cmath>

#include "app/ui/fonts.hpp"
#include "embedded/font_atlas_1.hpp"
#include "embedded/font_atlas_2.hpp"

namespace vaelmoor::ui {

std::span<const unsigned char> prebaked_font_atlas(float pixels_per_point) {
    if (std::fabs(pixels_per_point - 1.0f) < 0.001f) return {font_atlas_1, font_atlas_1_size};
    if (std::fabs(pixels_per_point - 2.0f) < 0.001f) return {font_atlas_2, font_atlas_2_size};
    return {};
}

}  // namespace vaelmoor::ui
