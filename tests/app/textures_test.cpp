// Decoding, recolouring and making the built-in textures, and the logo.

#include "app/ui/textures.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/logo.hpp"
#include "harness/gui_harness.hpp"

namespace vaelmoor {
namespace {

using ui::ImageAsset;
using ui::TextureId;

gui::RgbaImage one_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {{r, g, b, a}, 1, 1};
}

TEST(Tint, ScalesAddsTheChannelOffsetsClampsAndTruncates) {
    struct Case {
        std::uint8_t in[4];
        float factor;
        std::uint8_t out[4];
    };
    const Case cases[] = {
        {{200, 200, 200, 77}, 1.2f, {250, 246, 240, 77}},
        {{220, 220, 220, 255}, 1.2f, {255, 255, 255, 255}},  // never wraps past 255
        {{0, 0, 0, 0}, 1.2f, {10, 6, 0, 0}},
        {{101, 101, 101, 9}, 1.15f, {126, 122, 116, 9}},  // 116.15 truncated
    };
    for (const Case& c : cases) {
        const auto tinted = ui::tint_image(one_pixel(c.in[0], c.in[1], c.in[2], c.in[3]), c.factor);
        EXPECT_EQ(tinted.pixels, std::vector<std::uint8_t>(c.out, c.out + 4)) << int(c.in[0]) << " x " << c.factor;
    }
}

TEST(Desaturate, GreyDarkensToFourFifthsAndColourKeepsAPartOfItsDistance) {
    EXPECT_EQ(ui::desaturate_image(one_pixel(200, 200, 200, 128)).pixels,
              (std::vector<std::uint8_t>{160, 160, 160, 128}));
    // L = 0.30 × 255 = 76.5; red ((255 − 76.5) × 0.45 + 76.5) × 0.8 = 125.46.
    EXPECT_EQ(ui::desaturate_image(one_pixel(255, 0, 0, 255)).pixels, (std::vector<std::uint8_t>{125, 33, 33, 255}));
}

TEST(DecodePngTexture, BadBytesGiveOneTransparentPixel) {
    for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(40, 0x89)}) {
        const auto image = ui::decode_png_texture(bytes);
        EXPECT_EQ(image.width, 1u);
        EXPECT_EQ(image.height, 1u);
        EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    }
}

TEST(MakeTextures, ACorruptImageBecomesATransparentPixelAndTheRestGoesOn) {
    test::GuiHarness harness;
    const std::vector<std::uint8_t> corrupt(100, 0x42);
    const auto built = ui::make_textures(harness.layer().upload, [&](ImageAsset asset) {
        return asset == ImageAsset::dragon ? std::span<const std::uint8_t>(corrupt) : ui::builtin_image(asset);
    });
    const gui::Texture dragon = built.textures[TextureId::dragon];
    ASSERT_NE(dragon.id, 0u);
    EXPECT_EQ(dragon.width, 1u);
    EXPECT_EQ(harness.upload(dragon.id)->image.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    for (const gui::Texture& texture : built.textures.all()) EXPECT_NE(texture.id, 0u);
    EXPECT_EQ(harness.upload_count(), ui::texture_count);
}

TEST(MakeTextures, ProgressJadeAloneRepeatsAndOnlyHoverVariantsArePremultiplied) {
    test::GuiHarness harness;
    const auto built = ui::make_textures(harness.layer().upload);
    for (std::size_t i = 0; i < ui::texture_count; ++i) {
        const auto id = static_cast<TextureId>(i);
        const std::string key(ui::texture_key(id));
        const auto* upload = harness.upload(built.textures[id].id);
        ASSERT_TRUE(upload) << key;
        EXPECT_EQ(upload->options.filter, gui::TextureFilter::linear) << key;
        EXPECT_EQ(upload->options.wrap == gui::TextureWrap::repeat, id == TextureId::progress_jade) << key;
        EXPECT_EQ(upload->options.premultiplied, key.ends_with("_hover")) << key;
    }
}

TEST(MakeTextures, ParallelAndSerialDecodingGiveTheSameTextures) {
    test::GuiHarness serial_harness;
    const auto serial = ui::make_textures(serial_harness.layer().upload, ui::builtin_image, 1);
    test::GuiHarness parallel_harness;
    const auto parallel = ui::make_textures(parallel_harness.layer().upload, ui::builtin_image, 8);
    EXPECT_EQ(serial.bg_image.pixels, parallel.bg_image.pixels);
    for (std::size_t i = 0; i < ui::texture_count; ++i) {
        const auto id = static_cast<TextureId>(i);
        EXPECT_EQ(serial_harness.upload(serial.textures[id].id)->image.pixels,
                  parallel_harness.upload(parallel.textures[id].id)->image.pixels)
            << ui::texture_key(id);
    }
}

TEST(LoadTextureWithHover, MakesThePlainTextureAndATintedPremultipliedOne) {
    test::GuiHarness harness;
    const auto bytes = ui::builtin_image(ImageAsset::win_min);
    const auto pair = ui::load_texture_with_hover(harness.layer().upload, bytes);
    const auto plain = ui::decode_png_texture(bytes);
    ASSERT_EQ(pair.normal.width, plain.width);
    EXPECT_FALSE(pair.normal.premultiplied);
    EXPECT_TRUE(pair.hover.premultiplied);
    EXPECT_EQ(harness.upload(pair.normal.id)->image.pixels, plain.pixels);
    EXPECT_EQ(harness.upload(pair.hover.id)->image.pixels, ui::premultiply_alpha(ui::tint_image(plain, 1.2f)).pixels);
}

TEST(PremultiplyAlpha, ScalesColourByAlphaAndKeepsAlpha) {
    EXPECT_EQ(ui::premultiply_alpha(one_pixel(255, 128, 10, 128)).pixels, (std::vector<std::uint8_t>{128, 64, 5, 128}));
    EXPECT_EQ(ui::premultiply_alpha(one_pixel(200, 100, 50, 0)).pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(ui::premultiply_alpha(one_pixel(200, 100, 50, 255)).pixels,
              (std::vector<std::uint8_t>{200, 100, 50, 255}));
}

TEST(Logo, WhiteTextReplacesEveryCurrentColorAndKeepsTheRest) {
    EXPECT_EQ(ui::whiten_svg(R"(<path fill="currentColor"/><g stroke="currentColor">currentColo)"),
              R"(<path fill="white"/><g stroke="white">currentColo)");
    EXPECT_EQ(ui::whiten_svg("currentColorcurrentColor"), "whitewhite");

    const std::string_view stored = ui::discord_logo_svg();
    const std::string& white = ui::discord_logo_white();
    EXPECT_EQ(white.find("currentColor"), std::string::npos);
    std::string restored = white;
    for (std::size_t at; (at = restored.find("white")) != std::string::npos;) restored.replace(at, 5, "currentColor");
    EXPECT_EQ(restored, stored);
    EXPECT_EQ(&white, &ui::discord_logo_white()) << "made once";
}

}  // namespace
}  // namespace vaelmoor
