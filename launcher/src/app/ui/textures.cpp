#include "app/ui/textures.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "app/image.hpp"

namespace vaelmoor::ui {
namespace {

constexpr std::string_view texture_keys[texture_count] = {
    "bg",
    "button",
    "button_hover",
    "button_selected",
    "button_selected_mask",
    "play",
    "play_hover",
    "play_disabled",
    "win_min",
    "win_min_hover",
    "win_close",
    "win_close_hover",
    "scroll_thumb",
    "scroll_thumb_hover",
    "scroll_up",
    "scroll_up_hover",
    "scroll_down",
    "scroll_down_hover",
    "header_plate",
    "dragon",
    "dragon_grey",
    "progress_jade",
    "glow_ring",
    "glow_soft",
    "glow_round",
    "modal",
};

std::uint8_t clamp_truncate(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

}  // namespace

std::string_view texture_key(TextureId id) { return texture_keys[static_cast<std::size_t>(id)]; }

DecodedImages::DecodedImages(ImageSource source, unsigned threads) : source_(std::move(source)) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (threads <= 1) return;
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    const unsigned count = std::min<unsigned>(threads, image_asset_count);
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back([&] {
            for (std::size_t a; (a = next.fetch_add(1)) < image_asset_count;)
                images_[a] = decode_png_texture(source_(static_cast<ImageAsset>(a)));
        });
}

gui::RgbaImage DecodedImages::take(ImageAsset asset) {
    auto& slot = images_[static_cast<std::size_t>(asset)];
    if (!slot) return decode_png_texture(source_(asset));
    gui::RgbaImage image = std::move(*slot);
    slot.reset();
    return image;
}

gui::RgbaImage decode_png_texture(std::span<const std::uint8_t> bytes) {
    if (auto image = gui::decode_png(bytes)) return std::move(*image);
    gui::RgbaImage transparent;
    transparent.width = 1;
    transparent.height = 1;
    transparent.pixels.assign(4, 0);
    return transparent;
}

gui::RgbaImage tint_image(const gui::RgbaImage& image, float factor) {
    gui::RgbaImage out = image;
    constexpr float offsets[3] = {10.0f, 6.0f, 0.0f};
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            out.pixels[i + c] = clamp_truncate(static_cast<float>(image.pixels[i + c]) * factor + offsets[c]);
    return out;
}

gui::RgbaImage desaturate_image(const gui::RgbaImage& image) {
    gui::RgbaImage out = image;
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        const float r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
        const float luminance = 0.30f * r + 0.59f * g + 0.11f * b;
        for (std::size_t c = 0; c < 3; ++c) {
            const float value = image.pixels[i + c];
            out.pixels[i + c] = clamp_truncate(((value - luminance) * 0.45f + luminance) * 0.8f);
        }
    }
    return out;
}

gui::RgbaImage premultiply_alpha(gui::RgbaImage image) {
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const unsigned a = image.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            image.pixels[i + c] = static_cast<std::uint8_t>((image.pixels[i + c] * a + 127) / 255);
    }
    return image;
}

gui::Texture load_texture(const gui::TextureUploader& upload, const gui::RgbaImage& image,
                          const gui::TextureOptions& options) {
    if (options.premultiplied) return upload(premultiply_alpha(image), options, {});
    return upload(image, options, {});
}

namespace {

constexpr gui::TextureOptions hover_options{gui::TextureFilter::linear, gui::TextureWrap::clamp, true};

TexturePair pair_from_image(const gui::TextureUploader& upload, const gui::RgbaImage& image) {
    return {load_texture(upload, image), load_texture(upload, tint_image(image, 1.2f), hover_options)};
}

}  // namespace

TexturePair load_texture_with_hover(const gui::TextureUploader& upload, std::span<const std::uint8_t> bytes) {
    return pair_from_image(upload, decode_png_texture(bytes));
}

BuiltTextures make_textures(const gui::TextureUploader& upload, const ImageSource& source, unsigned threads) {
    DecodedImages images(source, threads);
    return make_textures(upload, images);
}

BuiltTextures make_textures(const gui::TextureUploader& upload, DecodedImages& images) {
    BuiltTextures built;
    Textures& t = built.textures;

    const std::pair<ImageAsset, TextureId> with_hover[] = {
        {ImageAsset::button, TextureId::button},       {ImageAsset::win_min, TextureId::win_min},
        {ImageAsset::win_close, TextureId::win_close}, {ImageAsset::scroll_thumb, TextureId::scroll_thumb},
        {ImageAsset::scroll_up, TextureId::scroll_up}, {ImageAsset::scroll_down, TextureId::scroll_down},
    };
    for (auto [asset, id] : with_hover) {
        auto pair = pair_from_image(upload, images.take(asset));
        t[id] = pair.normal;
        t[static_cast<TextureId>(static_cast<std::size_t>(id) + 1)] = pair.hover;
    }

    const gui::RgbaImage play = images.take(ImageAsset::play);
    built.bg_image = images.take(ImageAsset::bg);
    t[TextureId::bg] = load_texture(upload, built.bg_image);
    auto plain = [&](ImageAsset asset, TextureId id, gui::TextureOptions options = {}) {
        t[id] = load_texture(upload, images.take(asset), options);
    };
    plain(ImageAsset::button_selected, TextureId::button_selected);
    plain(ImageAsset::button_selected_mask, TextureId::button_selected_mask);
    t[TextureId::play] = load_texture(upload, play);
    t[TextureId::play_hover] = load_texture(upload, tint_image(play, 1.15f), hover_options);
    t[TextureId::play_disabled] = load_texture(upload, desaturate_image(play));
    plain(ImageAsset::header_plate, TextureId::header_plate);
    plain(ImageAsset::dragon, TextureId::dragon);
    plain(ImageAsset::dragon_grey, TextureId::dragon_grey);
    plain(ImageAsset::progress_jade, TextureId::progress_jade,
          {gui::TextureFilter::linear, gui::TextureWrap::repeat, false});
    plain(ImageAsset::glow_ring, TextureId::glow_ring);
    plain(ImageAsset::glow_soft, TextureId::glow_soft);
    plain(ImageAsset::glow_round, TextureId::glow_round);
    plain(ImageAsset::modal, TextureId::modal);
    return built;
}

}  // namespace vaelmoor::ui
