#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

struct ImFont;
struct ImFontAtlas;
struct ImGuiContext;

namespace vaelmoor::ui {

// The launcher's font families. `proportional` is the default family: text
// that names no family (and the text fields) uses it, and every other family
// falls back to it for the characters it lacks.
enum class FontFamily : std::size_t { trajan, centaur, tribal, ui_bold, proportional };
inline constexpr std::size_t font_family_count = 5;

// Dear ImGui 1.86 bakes every font at fixed sizes: these are the sizes in
// points that the screens use, baked at the display scale. A screen that
// needs another size adds it here.
std::span<const float> baked_sizes(FontFamily family);

// The baked fonts of a GUI context's atlas.
class FontSet {
public:
    // Clears `atlas`, adds every family at every baked size at
    // `pixels_per_point`, and builds it with the FreeType rasteriser, or
    // from `prebaked` when that is the same atlas baked ahead of time.
    void build(ImFontAtlas& atlas, float pixels_per_point, std::span<const unsigned char> prebaked = {});

    // The font baked at `size` points, or the nearest baked size of the
    // family when that size is not baked. Null before `build`.
    ImFont* font(FontFamily family, float size) const;

    struct Description {
        FontFamily family;
        float size;  // in points
    };
    // Which family and size a baked font is.
    std::optional<Description> describe(const ImFont* font) const;

    float pixels_per_point() const { return pixels_per_point_; }
    bool built() const { return built_; }
    // Built from the bytes baked ahead of time rather than by FreeType.
    bool from_prebaked() const { return from_prebaked_; }

private:
    struct Baked {
        float size;
        ImFont* font;
    };
    std::array<std::vector<Baked>, font_family_count> fonts_;
    float pixels_per_point_ = 0.0f;
    bool built_ = false;
    bool from_prebaked_ = false;
};

// The glyph ranges every family is baked with: Basic Latin, Latin-1,
// Latin Extended-A, General Punctuation ("•", "—", "…"), the euro and
// trade-mark signs, and the replacement character.
const unsigned short* glyph_ranges();

// The atlas of FontSet::build baked when the launcher was built, for the
// display scales most players have (1 and 2); empty for any other scale, and
// in a build that could not run the baker (a cross build).
std::span<const unsigned char> prebaked_font_atlas(float pixels_per_point);

// Registers the font families on the context's atlas at its GUI layer's
// display scale.
void set_up_fonts(ImGuiContext* context);
// The construction's first step: the same, unless they are baked at that
// scale already (the window host bakes them while its window comes up).
void ensure_fonts(ImGuiContext* context);

// Rebakes the fonts when the display scale moved by 0.001 or more. True
// when it did; the renderer must then upload the atlas again. Called by the
// window host between frames (the atlas cannot change inside one).
bool refresh_fonts_for_scale(ImGuiContext* context, float pixels_per_point);

}  // namespace vaelmoor::ui
