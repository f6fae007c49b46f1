#pragma once

#include <cstdint>

#include "app/gui_app.hpp"

namespace vaelmoor::ui {

// `image` resampled to `width` × `height` with the Lanczos filter of support
// 3 (windowed sinc), widened by the shrink factor when it shrinks, edges
// extended. An empty source or target gives a zero-filled image of the
// target size.
gui::RgbaImage resample_lanczos3(const gui::RgbaImage& image, std::uint32_t width, std::uint32_t height);

// The background at display scale `pixels_per_point`: round(1280 × s) ×
// round(720 × s) pixels, each side at least 1; a copy when `image` already
// has that size, zeros when it is empty.
gui::RgbaImage background_for_scale(const gui::RgbaImage& image, float pixels_per_point);

}  // namespace vaelmoor::ui
