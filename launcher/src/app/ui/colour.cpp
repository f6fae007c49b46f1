/*
 * Converts linear values to sRGB bytes and builds premultiplied white from them.
 */
#include "app/ui/colour.hpp"

#include <algorithm>
#include <cmath>

namespace vaelmoor::ui {

std::uint8_t round_byte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f); }

// The negated test also sends NaN to 0. Alpha 128 is 0.502 linear and encodes to 188.
std::uint8_t srgb_byte_from_linear(float linear) {
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    const float encoded = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return round_byte(encoded * 255.0f);
}

Rgba linear_white(std::uint8_t alpha) {
    const std::uint8_t c = srgb_byte_from_linear(static_cast<float>(alpha) / 255.0f);
    return {c, c, c, alpha};
}

}  // namespace vaelmoor::ui
