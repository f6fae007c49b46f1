/*
 * Compares font atlases built from prebaked bytes with atlases baked on the spot, and checks that
 * unsuitable bytes lead to baking instead. The tests build two atlases side by side, one offered
 * bytes and one not, and hand both to expect_same_atlas, which goes from the layout and pixels
 * down to the fonts' glyphs and lookup tables. Both routes must end in the same atlas, so that
 * comparison cannot tell them apart; from_prebaked shows which one a FontSet took.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "app/ui/fonts.hpp"

namespace {

using namespace vaelmoor;

// Copies the alpha pixels, one byte each, so a 512 by 256 atlas gives 131072 bytes. Dear ImGui
// builds an atlas that has no pixels yet when asked for them, so IsBuilt has to be compared before
// this is called.
std::vector<unsigned char> texture(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    return {pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height)};
}

// The sizes are compared first so that memcmp never reads past the shorter array. The comparison
// is bitwise, so even the smallest difference in a position or advance counts.
bool same_glyphs(const ImFont& a, const ImFont& b) {
    return a.Glyphs.Size == b.Glyphs.Size &&
           std::memcmp(a.Glyphs.Data, b.Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(a.Glyphs.Size)) ==
               0;
}

// Bitwise as well, so T must be a plain value type such as the numbers in the lookup tables.
template <typename T>
bool same_vector(const ImVector<T>& a, const ImVector<T>& b) {
    return a.Size == b.Size && std::memcmp(a.Data, b.Data, sizeof(T) * static_cast<std::size_t>(a.Size)) == 0;
}

// The ASSERT checks guard the indexing that follows. They leave only this function, and the
// calling test carries on with its next case.
void expect_same_atlas(ImFontAtlas& baked, ImFontAtlas& loaded) {
    const auto layout = [](const ImFontAtlas& atlas) {
        return std::tuple(atlas.IsBuilt(), atlas.TexWidth, atlas.TexHeight, atlas.TexPixelsUseColors,
                          atlas.TexUvScale.x, atlas.TexUvScale.y, atlas.TexUvWhitePixel.x, atlas.TexUvWhitePixel.y);
    };
    EXPECT_EQ(layout(loaded), layout(baked));
    EXPECT_EQ(std::memcmp(loaded.TexUvLines, baked.TexUvLines, sizeof baked.TexUvLines), 0);
    ASSERT_EQ(loaded.CustomRects.Size, baked.CustomRects.Size);
    for (int i = 0; i < baked.CustomRects.Size; ++i) {
        EXPECT_EQ(loaded.CustomRects[i].X, baked.CustomRects[i].X);
        EXPECT_EQ(loaded.CustomRects[i].Y, baked.CustomRects[i].Y);
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel buffers.
    EXPECT_TRUE(texture(loaded) == texture(baked)) << "the texture's pixels differ";
    ASSERT_EQ(loaded.Fonts.Size, baked.Fonts.Size);
    for (int i = 0; i < baked.Fonts.Size; ++i) {
        const ImFont& a = *baked.Fonts[i];
        const ImFont& b = *loaded.Fonts[i];
        SCOPED_TRACE(a.GetDebugName());
        // The font's metrics and the lookups' fallbacks, with the place of
        // its configuration and fallback glyph.
        const auto metrics = [](const ImFont& font, const ImFontAtlas& atlas) {
            // Pointers into two atlases never match, so the configuration and the fallback glyph
            // are compared as offsets from the start of their own arrays.
            return std::tuple(font.FontSize, font.Ascent, font.Descent, font.Scale, font.ConfigDataCount,
                              font.ConfigData - atlas.ConfigData.Data, font.MetricsTotalSurface, font.FallbackChar,
                              font.EllipsisChar, font.DotChar, font.FallbackAdvanceX,
                              font.FallbackGlyph - font.Glyphs.Data);
        };
        EXPECT_EQ(metrics(b, loaded), metrics(a, baked));
        EXPECT_TRUE(same_glyphs(a, b));
        EXPECT_TRUE(same_vector(a.IndexAdvanceX, b.IndexAdvanceX));
        EXPECT_TRUE(same_vector(a.IndexLookup, b.IndexLookup));
        EXPECT_EQ(std::memcmp(a.Used4kPagesMap, b.Used4kPagesMap, sizeof a.Used4kPagesMap), 0);
    }
}

// The atlas the build baked stands in for baking at start: it must be what
// FreeType makes now, pixel for pixel and glyph for glyph.
TEST(PrebakedFonts, AreWhatBakingAtStartMakesAtScalesOneAndTwo) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ASSERT_FALSE(ui::prebaked_font_atlas(scale).empty());
        ui::FontSet baked_fonts, loaded_fonts;
        ImFontAtlas baked, loaded;
        baked_fonts.build(baked, scale);
        loaded_fonts.build(loaded, scale, ui::prebaked_font_atlas(scale));
        ASSERT_TRUE(baked_fonts.built());
        ASSERT_TRUE(loaded_fonts.from_prebaked());
        EXPECT_FALSE(baked_fonts.from_prebaked());
        expect_same_atlas(baked, loaded);
    }
    // A scale with no baked atlas gives an empty span, here 1.5.
    EXPECT_TRUE(ui::prebaked_font_atlas(1.5f).empty());
}

// Bytes of another atlas, or spoilt ones, are refused, and FreeType bakes.
TEST(PrebakedFonts, OtherOrSpoiltBytesBakeAtStartInstead) {
    const auto one = ui::prebaked_font_atlas(1.0f);
    const auto two = ui::prebaked_font_atlas(2.0f);
    std::vector<unsigned char> longer(one.begin(), one.end());
    longer.push_back(0);
    std::vector<unsigned char> spoilt_key(one.begin(), one.end());
    // Flipping one bit keeps the length, so this case can only be refused by its content, unlike
    // the two with a wrong length.
    spoilt_key[60] ^= 1;  // inside the first font's description
    // The spans do not own their bytes; longer and spoilt_key must outlive the loop.
    const struct {
        const char* what;
        std::span<const unsigned char> bytes;
    } cases[] = {
        {"the atlas of scale 2", two},
        {"cut short", one.first(one.size() / 2)},
        {"with a byte more", longer},
        {"with a changed font description", spoilt_key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::FontSet fonts, reference_fonts;
        ImFontAtlas atlas, reference;
        fonts.build(atlas, 1.0f, c.bytes);
        reference_fonts.build(reference, 1.0f);
        EXPECT_TRUE(fonts.built());
        EXPECT_FALSE(fonts.from_prebaked());
        // A refused atlas must leave no trace: the result equals one that was never offered bytes.
        expect_same_atlas(reference, atlas);
    }
}

}  // namespace
