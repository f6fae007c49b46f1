#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "app/gui_app.hpp"

namespace vaelmoor::gui {

// Decodes a PNG (or any image stb_image reads) into 8-bit RGBA.
std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace vaelmoor::gui
