#pragma once

#include <span>
#include <vector>

struct ImFontAtlas;

namespace vaelmoor::ui {

// A built font atlas as bytes, so that one baked at build time can stand in
// for baking at start: the texture, the packed rectangles and every font's
// glyphs and metrics. Only a build of the same Dear ImGui on the same
// machine type reads it back.
std::vector<unsigned char> save_baked_atlas(const ImFontAtlas& atlas);

// Builds `atlas`, whose fonts have been added but not built, from the bytes
// that save_baked_atlas wrote for an atlas of the same fonts; the result is
// the atlas that Build() would make. False, with `atlas` left unbuilt, when
// the bytes are not such an atlas (other fonts, sizes or scale).
bool load_baked_atlas(ImFontAtlas& atlas, std::span<const unsigned char> bytes);

}  // namespace vaelmoor::ui
