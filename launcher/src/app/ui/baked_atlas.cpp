/*
 * Turns a built font atlas into one run of bytes and sets up an unbuilt atlas from such bytes.
 * Both directions follow the same order: header, one key per font configuration, custom
 * rectangles, a record and glyphs for each font, then the texture with its long zero runs
 * shortened. Values are copied as raw memory, so the structs here are the format itself. Loading
 * compares what it reads with the fonts already added, and replaces the fonts' output and the
 * texture only after the last byte has been checked.
 */
#include "app/ui/baked_atlas.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vaelmoor::ui {
namespace {

// Raises with any change of the layout below.
constexpr std::string_view magic = "VMATLAS1";

struct Header {
    char magic[8];
    std::uint32_t imgui_version;
    std::uint32_t glyph_bytes;
    std::uint32_t configs;
    std::uint32_t fonts;
    std::uint32_t rects;
    std::int32_t tex_width;
    std::int32_t tex_height;
    float uv_scale_x;
    float uv_scale_y;
};

// What a font was added with: a baked atlas serves only the same additions.
struct ConfigKey {
    std::int32_t data_size;
    float size_pixels;
    std::int32_t oversample_h;
    std::int32_t oversample_v;
    std::uint32_t builder_flags;
    std::uint32_t ranges_hash;
    std::uint8_t merge;
    std::uint8_t pixel_snap;
    // Fills the gap before the name, so the key has no hidden padding: load_baked_atlas compares
    // keys with memcmp, which would see padding bytes too.
    std::uint8_t unused[2];
    char name[40];
};

struct Rect {
    std::uint16_t width, height, x, y;
};

struct FontRecord {
    std::int32_t config;  // the font's own configuration
    std::int32_t config_count;
    float font_size;
    float ascent;
    float descent;
    std::int32_t surface;
    std::uint32_t glyphs;
};

// The list ends at its first zero. A null list and an empty one both give the starting value.
std::uint32_t hash_ranges(const ImWchar* ranges) {
    std::uint32_t hash = 2166136261u;
    for (; ranges && *ranges; ++ranges) hash = (hash ^ *ranges) * 16777619u;
    return hash;
}

ConfigKey key_of(const ImFontConfig& config) {
    ConfigKey key{};
    key.data_size = config.FontDataSize;
    key.size_pixels = config.SizePixels;
    key.oversample_h = config.OversampleH;
    key.oversample_v = config.OversampleV;
    key.builder_flags = config.FontBuilderFlags;
    key.ranges_hash = hash_ranges(config.GlyphRanges);
    key.merge = config.MergeMode;
    key.pixel_snap = config.PixelSnapH;
    // The whole array is copied, so bytes after the terminator count in the comparison as well.
    std::memcpy(key.name, config.Name, sizeof key.name);
    return key;
}

// T must be trivially copyable, as Reader::get copies the same bytes straight back into a T.
template <typename T>
void put(std::vector<unsigned char>& out, const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

class Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    template <typename T>
    bool get(T& value) {
        return take(&value, sizeof(T));
    }
    bool take(void* out, std::size_t size) {
        // at_ never passes the end, so the subtraction cannot wrap, while at_ + size could for a
        // huge size. A failed take moves nothing.
        if (bytes_.size() - at_ < size) return false;
        std::memcpy(out, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool at_end() const { return at_ == bytes_.size(); }

private:
    std::span<const unsigned char> bytes_;
    std::size_t at_ = 0;
};

// The texture is mostly empty: runs of zero bytes, each followed by the
// bytes up to the next run, as (zeros, literal count, literals).
void put_texture(std::vector<unsigned char>& out, const unsigned char* pixels, std::size_t size) {
    constexpr std::size_t least_run = 8;
    std::size_t at = 0;
    while (at < size) {
        std::size_t zeros = 0;
        while (at + zeros < size && pixels[at + zeros] == 0) ++zeros;
        std::size_t end = at + zeros;
        // Literals up to the next run worth its eight bytes of counts.
        std::size_t literal_end = end;
        // A shorter run joins the literals together with the nonzero byte after it. For 5 0 0 7
        // followed by eight last zeros, literal_end goes 0, 1, 4 and stops; the records are (0, 4,
        // 5 0 0 7) and (8, 0).
        while (literal_end < size) {
            std::size_t run = 0;
            while (literal_end + run < size && run < least_run && pixels[literal_end + run] == 0) ++run;
            // Zeros that reach the end of the texture stop the literals however few they are; the
            // next record then holds them with no literals.
            if (run == least_run || literal_end + run == size) break;
            literal_end += run + 1;
        }
        literal_end = std::min(literal_end, size);
        put(out, static_cast<std::uint32_t>(zeros));
        put(out, static_cast<std::uint32_t>(literal_end - end));
        out.insert(out.end(), pixels + end, pixels + literal_end);
        at = literal_end;
    }
}

bool get_texture(Reader& in, unsigned char* pixels, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        std::uint32_t zeros = 0, literals = 0;
        // Both counts must fit in what is left of the texture before anything is written. Widening
        // zeros first keeps the sum from wrapping at 32 bits where size_t is wider.
        if (!in.get(zeros) || !in.get(literals) || size - at < std::size_t{zeros} + literals) return false;
        std::memset(pixels + at, 0, zeros);
        at += zeros;
        if (!in.take(pixels + at, literals)) return false;
        at += literals;
    }
    return true;
}

int font_index(const ImFontAtlas& atlas, const ImFont* font) {
    for (int i = 0; i < atlas.Fonts.Size; ++i)
        if (atlas.Fonts[i] == font) return i;
    return -1;
}

}  // namespace

// The atlas must be built already, with its pixels in TexPixelsAlpha8.
std::vector<unsigned char> save_baked_atlas(const ImFontAtlas& atlas) {
    std::vector<unsigned char> out;
    Header header{};
    std::memcpy(header.magic, magic.data(), sizeof header.magic);
    header.imgui_version = IMGUI_VERSION_NUM;
    header.glyph_bytes = sizeof(ImFontGlyph);
    header.configs = static_cast<std::uint32_t>(atlas.ConfigData.Size);
    header.fonts = static_cast<std::uint32_t>(atlas.Fonts.Size);
    header.rects = static_cast<std::uint32_t>(atlas.CustomRects.Size);
    header.tex_width = atlas.TexWidth;
    header.tex_height = atlas.TexHeight;
    header.uv_scale_x = atlas.TexUvScale.x;
    header.uv_scale_y = atlas.TexUvScale.y;
    put(out, header);
    for (const ImFontConfig& config : atlas.ConfigData) put(out, key_of(config));
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) put(out, Rect{rect.Width, rect.Height, rect.X, rect.Y});
    for (const ImFont* font : atlas.Fonts) {
        FontRecord record{};
        // A pointer means nothing in another run, so the place in ConfigData is stored. It differs
        // from the font's number once fonts are merged: in FontSet::build, font 3 has
        // configuration 4, since font 2 uses 2 and 3.
        record.config = static_cast<std::int32_t>(font->ConfigData - atlas.ConfigData.Data);
        record.config_count = font->ConfigDataCount;
        record.font_size = font->FontSize;
        record.ascent = font->Ascent;
        record.descent = font->Descent;
        record.surface = font->MetricsTotalSurface;
        record.glyphs = static_cast<std::uint32_t>(font->Glyphs.Size);
        put(out, record);
        const auto* glyphs = reinterpret_cast<const unsigned char*>(font->Glyphs.Data);
        out.insert(out.end(), glyphs, glyphs + sizeof(ImFontGlyph) * static_cast<std::size_t>(font->Glyphs.Size));
    }
    put_texture(out, atlas.TexPixelsAlpha8,
                static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight));
    return out;
}

bool load_baked_atlas(ImFontAtlas& atlas, std::span<const unsigned char> bytes) {
    Reader in(bytes);
    Header header{};
    // The magic has no terminator, hence the explicit length. The limit on each side keeps the
    // pixel count at 268,435,456 or less, which still fits an int.
    if (!in.get(header) || std::string_view(header.magic, sizeof header.magic) != magic ||
        header.imgui_version != IMGUI_VERSION_NUM || header.glyph_bytes != sizeof(ImFontGlyph) ||
        header.configs != static_cast<std::uint32_t>(atlas.ConfigData.Size) ||
        header.fonts != static_cast<std::uint32_t>(atlas.Fonts.Size) || header.tex_width <= 0 ||
        header.tex_height <= 0 || header.tex_width > 16384 || header.tex_height > 16384)
        return false;
    // Keys are matched by position, so the fonts must have been added in the same order as for the
    // saved atlas. Sizes are compared bit for bit, so another display scale fails here.
    for (const ImFontConfig& config : atlas.ConfigData) {
        ConfigKey saved{};
        const ConfigKey ours = key_of(config);
        if (!in.get(saved) || std::memcmp(&saved, &ours, sizeof saved) != 0) return false;
    }
    // The same rectangles as a build registers, at their packed places.
    ImFontAtlasBuildInit(&atlas);
    if (header.rects != static_cast<std::uint32_t>(atlas.CustomRects.Size)) return false;
    for (ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        Rect saved{};
        if (!in.get(saved) || saved.width != rect.Width || saved.height != rect.Height) return false;
        rect.X = saved.x;
        rect.Y = saved.y;
    }
    struct Loaded {
        FontRecord record;
        ImVector<ImFontGlyph> glyphs;
    };
    // Fonts are read into this list first, so that a failure further on leaves the atlas's own
    // fonts as they were.
    std::vector<Loaded> fonts(static_cast<std::size_t>(atlas.Fonts.Size));
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        Loaded& font = fonts[static_cast<std::size_t>(i)];
        // The configuration must point back to this very font, because ConfigData is later indexed
        // with it without another check.
        if (!in.get(font.record) || font.record.config < 0 || font.record.config >= atlas.ConfigData.Size ||
            font_index(atlas, atlas.ConfigData[font.record.config].DstFont) != i || font.record.glyphs > 0x110000)
            return false;
        font.glyphs.resize(static_cast<int>(font.record.glyphs));
        if (!in.take(font.glyphs.Data, sizeof(ImFontGlyph) * font.record.glyphs)) return false;
    }
    const std::size_t pixels = static_cast<std::size_t>(header.tex_width) * static_cast<std::size_t>(header.tex_height);
    // Allocated with Dear ImGui's allocator because the atlas takes ownership and frees it the
    // same way.
    auto* texture = static_cast<unsigned char*>(IM_ALLOC(pixels));
    if (!get_texture(in, texture, pixels) || !in.at_end()) {
        IM_FREE(texture);
        return false;
    }

    // As the builder leaves it: the texture, then each font set up and given
    // its glyphs, then the finishing touches that any build ends with.
    atlas.ClearTexData();
    atlas.TexID = nullptr;
    // Must come after ClearTexData, which frees whatever pixels the atlas holds at that moment.
    atlas.TexPixelsAlpha8 = texture;
    atlas.TexPixelsUseColors = false;
    atlas.TexWidth = header.tex_width;
    atlas.TexHeight = header.tex_height;
    atlas.TexUvScale = ImVec2(header.uv_scale_x, header.uv_scale_y);
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        ImFont* font = atlas.Fonts[i];
        Loaded& loaded = fonts[static_cast<std::size_t>(i)];
        const ImFontConfig& config = atlas.ConfigData[loaded.record.config];
        // Resets the metrics and glyphs, so it has to precede the assignments below.
        font->ClearOutputData();
        font->FontSize = loaded.record.font_size;
        font->ConfigData = &config;
        font->ConfigDataCount = static_cast<short>(loaded.record.config_count);
        font->ContainerAtlas = &atlas;
        font->Ascent = loaded.record.ascent;
        font->Descent = loaded.record.descent;
        font->Glyphs.swap(loaded.glyphs);
        font->MetricsTotalSurface = loaded.record.surface;
        font->DirtyLookupTables = true;
    }
    // This draws the default shapes into the custom rectangles and builds the lookup tables of
    // fonts marked dirty, so the texture, its size and scale, the rectangle places and the glyphs
    // must all be in place.
    ImFontAtlasBuildFinish(&atlas);
    atlas.TexReady = true;
    return true;
}

}  // namespace vaelmoor::ui
