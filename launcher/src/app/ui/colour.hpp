#pragma once

#include <cstdint>

namespace vaelmoor::ui {

// An RGBA colour in bytes. Texts and shapes take it as plain (straight)
// colour; image tints and glow colours are premultiplied, as the painter
// says where it takes one.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    constexpr bool operator==(const Rgba&) const = default;
    // Dear ImGui's packed colour (ABGR in memory order R, G, B, A).
    constexpr std::uint32_t packed() const {
        return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
               static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(a) << 24;
    }
    static constexpr Rgba unpack(std::uint32_t c) {
        return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
                static_cast<std::uint8_t>(c >> 24)};
    }
};

inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba text_shadow{0, 0, 0, 170};

// The sRGB encoding of a linear value in 0..1, as a rounded byte.
std::uint8_t srgb_byte_from_linear(float linear);

// White at alpha `alpha` in the linear-alpha sense, premultiplied: each
// colour byte is the sRGB encoding of alpha / 255.
Rgba linear_white(std::uint8_t alpha);

// A byte from a float: clamped to 0..255, then rounded.
std::uint8_t round_byte(float value);

}  // namespace vaelmoor::ui
