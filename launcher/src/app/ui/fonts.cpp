#include "app/ui/fonts.hpp"

#include <imgui.h>
#include <imgui_freetype.h>

#include <cmath>
#include <cstdio>
#include <span>

#include "app/ui/baked_atlas.hpp"
#include "embedded/font_centaur.hpp"
#include "embedded/font_proportional.hpp"
#include "embedded/font_trajan.hpp"
#include "embedded/font_tribal.hpp"
#include "embedded/font_ui_bold.hpp"

namespace vaelmoor::ui {
namespace {

// Button labels at 14 and 15, the fitted provider label from 14 down to 10
// in steps of 0.5, the email line at 15, news headings at 17, plate
// headings at 19, titles at 20.
constexpr float trajan_sizes[] = {10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f, 13.0f,
                                  13.5f, 14.0f, 15.0f, 17.0f, 19.0f, 20.0f};
// Field errors 16, the form message 17, account texts and links 18, the
// registration texts 19, the subtitle 20.
constexpr float centaur_sizes[] = {16.0f, 17.0f, 18.0f, 19.0f, 20.0f};
constexpr float tribal_sizes[] = {17.0f, 18.0f};
constexpr float ui_bold_sizes[] = {15.0f};
// The first size of the default family is the context's default font.
constexpr float proportional_sizes[] = {16.0f, 13.0f};

struct FamilyFont {
    const unsigned char* data;
    std::size_t size;
};

FamilyFont family_font(FontFamily family) {
    switch (family) {
        case FontFamily::trajan:
            return {font_trajan, font_trajan_size};
        case FontFamily::centaur:
            return {font_centaur, font_centaur_size};
        case FontFamily::tribal:
            return {font_tribal, font_tribal_size};
        case FontFamily::ui_bold:
            return {font_ui_bold, font_ui_bold_size};
        case FontFamily::proportional:
            break;
    }
    return {font_proportional, font_proportional_size};
}

// The default family first, so that it becomes the context's default font.
constexpr FontFamily build_order[] = {FontFamily::proportional, FontFamily::trajan, FontFamily::centaur,
                                      FontFamily::tribal, FontFamily::ui_bold};

ImFont* add_font(ImFontAtlas& atlas, FamilyFont font, float pixels, bool merge, const char* name) {
    ImFontConfig config;
    // The bytes live in the executable for the life of the process.
    config.FontDataOwnedByAtlas = false;
    config.FontNo = 0;
    config.MergeMode = merge;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = false;
    config.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    std::snprintf(config.Name, sizeof(config.Name), "%s", name);
    config.FontData = const_cast<unsigned char*>(font.data);
    config.FontDataSize = static_cast<int>(font.size);
    config.SizePixels = pixels;
    config.GlyphRanges = glyph_ranges();
    // What AddFontFromMemoryTTF does, but for the copy it makes of a font's
    // bytes that the atlas does not own: 41 copies of up to 700 kB each,
    // which would cost more than the rest of the start.
    if (!merge) atlas.Fonts.push_back(IM_NEW(ImFont));
    config.DstFont = atlas.Fonts.back();
    if (config.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) config.DstFont->EllipsisChar = config.EllipsisChar;
    atlas.ConfigData.push_back(config);
    atlas.TexReady = false;
    atlas.ClearTexData();
    return config.DstFont;
}

const char* family_name(FontFamily family) {
    switch (family) {
        case FontFamily::trajan:
            return "trajan";
        case FontFamily::centaur:
            return "centaur";
        case FontFamily::tribal:
            return "tribal";
        case FontFamily::ui_bold:
            return "ui_bold";
        case FontFamily::proportional:
            break;
    }
    return "proportional";
}

}  // namespace

std::span<const float> baked_sizes(FontFamily family) {
    switch (family) {
        case FontFamily::trajan:
            return trajan_sizes;
        case FontFamily::centaur:
            return centaur_sizes;
        case FontFamily::tribal:
            return tribal_sizes;
        case FontFamily::ui_bold:
            return ui_bold_sizes;
        case FontFamily::proportional:
            break;
    }
    return proportional_sizes;
}

const unsigned short* glyph_ranges() {
    static const ImWchar ranges[] = {
        0x0020, 0x007E,  // Basic Latin
        0x00A0, 0x00FF,  // Latin-1 Supplement
        0x0100, 0x017F,  // Latin Extended-A
        0x2000, 0x206F,  // General Punctuation: "–", "—", "‘", "’", "“", "”", "•", "…"
        0x20AC, 0x20AC,  // "€"
        0x2122, 0x2122,  // "™"
        0xFFFD, 0xFFFD,  // the replacement character
        0,
    };
    static_assert(sizeof(ImWchar) == sizeof(unsigned short));
    return ranges;
}

void FontSet::build(ImFontAtlas& atlas, float pixels_per_point, std::span<const unsigned char> prebaked) {
    atlas.Clear();
    for (auto& baked : fonts_) baked.clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas.TexDesiredWidth = 2048;
    const FamilyFont fallback = family_font(FontFamily::proportional);
    for (FontFamily family : build_order) {
        for (float size : baked_sizes(family)) {
            const float pixels = size * pixels_per_point;
            char name[40];
            std::snprintf(name, sizeof(name), "%s %.1f", family_name(family), static_cast<double>(size));
            ImFont* font = add_font(atlas, family_font(family), pixels, false, name);
            // The family's own glyphs first; the default family fills in
            // what the font lacks (a merged font never replaces a glyph).
            if (family != FontFamily::proportional) add_font(atlas, fallback, pixels, true, name);
            fonts_[static_cast<std::size_t>(family)].push_back({size, font});
        }
    }
    from_prebaked_ = !prebaked.empty() && load_baked_atlas(atlas, prebaked);
    built_ = from_prebaked_ || atlas.Build();
    pixels_per_point_ = pixels_per_point;
    // Dear ImGui's own widgets (the text edit) then measure in points too.
    for (auto& family : fonts_)
        for (auto& entry : family) entry.font->Scale = 1.0f / pixels_per_point;
}

ImFont* FontSet::font(FontFamily family, float size) const {
    const auto& baked = fonts_[static_cast<std::size_t>(family)];
    ImFont* best = nullptr;
    float best_distance = 0.0f;
    for (const auto& entry : baked) {
        const float distance = std::fabs(entry.size - size);
        if (!best || distance < best_distance) {
            best = entry.font;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<FontSet::Description> FontSet::describe(const ImFont* font) const {
    for (std::size_t family = 0; family < fonts_.size(); ++family)
        for (const auto& entry : fonts_[family])
            if (entry.font == font) return Description{static_cast<FontFamily>(family), entry.size};
    return std::nullopt;
}

}  // namespace vaelmoor::ui
