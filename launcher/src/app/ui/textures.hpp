#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "app/gui_app.hpp"
#include "embedded/image_assets.hpp"

namespace vaelmoor::ui {

// The 26 textures of the record, in the record's order. A hover variant is
// its image tinted by 1.2 and carries premultiplied alpha.
enum class TextureId : std::size_t {
    bg,
    button,
    button_hover,
    button_selected,
    button_selected_mask,
    play,
    play_hover,
    play_disabled,
    win_min,
    win_min_hover,
    win_close,
    win_close_hover,
    scroll_thumb,
    scroll_thumb_hover,
    scroll_up,
    scroll_up_hover,
    scroll_down,
    scroll_down_hover,
    header_plate,
    dragon,
    dragon_grey,
    progress_jade,
    glow_ring,
    glow_soft,
    glow_round,
    modal,
};
inline constexpr std::size_t texture_count = 26;

// "bg", "button_hover", ...
std::string_view texture_key(TextureId id);

class Textures {
public:
    gui::Texture& operator[](TextureId id) { return items_[static_cast<std::size_t>(id)]; }
    const gui::Texture& operator[](TextureId id) const { return items_[static_cast<std::size_t>(id)]; }
    std::span<const gui::Texture, texture_count> all() const { return items_; }

private:
    std::array<gui::Texture, texture_count> items_{};
};

// The bytes of one built-in image.
using ImageSource = std::function<std::span<const std::uint8_t>(ImageAsset)>;
// The images compiled into the executable.
std::span<const std::uint8_t> builtin_image(ImageAsset asset);

// Decodes a built-in image to 8-bit RGBA (RGB gets alpha 255). Never fails:
// bytes that do not decode give one fully transparent black pixel.
gui::RgbaImage decode_png_texture(std::span<const std::uint8_t> bytes);

// Each of red, green and blue becomes value × factor + offset (10, 6, 0),
// in 32-bit floats, limited to 0..255 and truncated; alpha is kept.
gui::RgbaImage tint_image(const gui::RgbaImage& image, float factor);

// The "play_disabled" look: 45 % of each channel's distance from the
// luminance, darkened to 0.8; alpha is kept.
gui::RgbaImage desaturate_image(const gui::RgbaImage& image);

// Colour channels multiplied by alpha / 255, rounded.
gui::RgbaImage premultiply_alpha(gui::RgbaImage image);

// Makes a texture of `image`, read as unpremultiplied RGBA.
gui::Texture load_texture(const gui::TextureUploader& upload, const gui::RgbaImage& image,
                          const gui::TextureOptions& options = {});

struct TexturePair {
    gui::Texture normal;
    gui::Texture hover;
};
// Decodes `bytes`, makes the plain texture and the hover variant (tinted by
// 1.2, premultiplied).
TexturePair load_texture_with_hover(const gui::TextureUploader& upload, std::span<const std::uint8_t> bytes);

struct BuiltTextures {
    Textures textures;
    gui::RgbaImage bg_image;  // the decoded background, kept for rebuilds
};

// The built-in images, each decoded once: all at construction on up to
// `threads` threads (0: one per core), or, with 1, each when it is taken.
class DecodedImages {
public:
    explicit DecodedImages(ImageSource source = builtin_image, unsigned threads = 0);
    // The decoded image; the set keeps no copy.
    gui::RgbaImage take(ImageAsset asset);

private:
    ImageSource source_;
    std::array<std::optional<gui::RgbaImage>, image_asset_count> images_;
};

// Made at construction after the fonts: the 26 textures in the record's making order
// from the decoded images (decoding may run ahead, beside the fonts).
BuiltTextures make_textures(const gui::TextureUploader& upload, DecodedImages& images);
// The same, decoding on up to `threads` threads first (1: each image just
// before its texture).
BuiltTextures make_textures(const gui::TextureUploader& upload, const ImageSource& source = builtin_image,
                            unsigned threads = 0);

}  // namespace vaelmoor::ui
