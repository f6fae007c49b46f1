// The built-in art as committed: every PNG at the pixel size and colour type
// the screens are laid out for, and the sign-in logo in the shape the logo
// loader recolours.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view assets_dir = VAELMOOR_SOURCE_DIR "/launcher/assets/";

enum class ColourType : std::uint8_t { rgb = 2, rgba = 6 };

struct ImageCase {
    std::string_view file;
    std::uint32_t width;
    std::uint32_t height;
    ColourType colour;
};

constexpr std::array image_cases{
    ImageCase{"bg.png", 1672, 941, ColourType::rgb},
    ImageCase{"button.png", 420, 94, ColourType::rgba},
    ImageCase{"button_selected.png", 368, 106, ColourType::rgba},
    ImageCase{"button_selected_mask.png", 368, 106, ColourType::rgba},
    ImageCase{"play.png", 700, 164, ColourType::rgba},
    ImageCase{"win_min.png", 64, 64, ColourType::rgba},
    ImageCase{"win_close.png", 64, 64, ColourType::rgba},
    ImageCase{"scroll_thumb.png", 32, 125, ColourType::rgba},
    ImageCase{"scroll_up.png", 48, 48, ColourType::rgba},
    ImageCase{"scroll_down.png", 48, 48, ColourType::rgba},
    ImageCase{"header_plate.png", 516, 84, ColourType::rgba},
    ImageCase{"dragon.png", 212, 212, ColourType::rgba},
    ImageCase{"dragon_grey.png", 212, 212, ColourType::rgba},
    ImageCase{"progress_jade.png", 864, 44, ColourType::rgb},
    ImageCase{"glow_ring.png", 256, 256, ColourType::rgba},
    ImageCase{"glow_soft.png", 256, 96, ColourType::rgba},
    ImageCase{"glow_round.png", 128, 128, ColourType::rgba},
    ImageCase{"modal.png", 840, 1047, ColourType::rgba},
    ImageCase{"ovyxicon.png", 256, 256, ColourType::rgba},
};

std::string read_file(std::string_view name) {
    std::ifstream in(std::string(assets_dir) + std::string(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

class BuiltInImage : public testing::TestWithParam<ImageCase> {};

TEST_P(BuiltInImage, HeaderGivesTheLaidOutSizeAndAnEightBitColourType) {
    const ImageCase& image = GetParam();
    const std::string bytes = read_file(image.file);
    // Signature, then the IHDR chunk: length 13, type, width, height, bit depth, colour type.
    ASSERT_GE(bytes.size(), 33u) << image.file;
    EXPECT_EQ(std::string_view(bytes).substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(big_endian_u32(bytes, 8), 13u);
    EXPECT_EQ(std::string_view(bytes).substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian_u32(bytes, 16), image.width);
    EXPECT_EQ(big_endian_u32(bytes, 20), image.height);
    EXPECT_EQ(static_cast<int>(bytes[24]), 8);
    EXPECT_EQ(static_cast<int>(bytes[25]), static_cast<int>(image.colour));
    EXPECT_EQ(static_cast<int>(bytes[28]), 0) << "interlaced";
}

INSTANTIATE_TEST_SUITE_P(Assets, BuiltInImage, testing::ValuesIn(image_cases),
                         [](const testing::TestParamInfo<ImageCase>& info) {
                             std::string name(info.param.file.substr(0, info.param.file.find('.')));
                             return name;
                         });

std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

TEST(Assets, SignInLogoIsOneCurrentColourPathOnASixteenPointCanvas) {
    const std::string svg = read_file("discord.svg");
    ASSERT_FALSE(svg.empty());
    EXPECT_EQ(occurrences(svg, "<path"), 1u);
    EXPECT_EQ(occurrences(svg, "fill=\"currentColor\""), 1u);
    EXPECT_EQ(occurrences(svg, "currentColor"), 1u);
    EXPECT_NE(svg.find("width=\"16\""), std::string::npos);
    EXPECT_NE(svg.find("height=\"16\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 16 16\""), std::string::npos);
}

}  // namespace
