// vaelmoor-font-bake SCALE FILE: bakes the launcher's font atlas at display
// scale SCALE with the same FreeType builder and settings as the launcher,
// and writes it to FILE for the launcher to embed. Run by the build.

#include <imgui.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include "app/ui/baked_atlas.hpp"
#include "app/ui/fonts.hpp"

int main(int argc, char** argv) {
    float scale = 0.0f;
    const std::string_view scale_text = argc == 3 ? argv[1] : "";
    const auto parsed = std::from_chars(scale_text.data(), scale_text.data() + scale_text.size(), scale);
    if (argc != 3 || parsed.ec != std::errc() || !(scale > 0.0f)) {
        std::cerr << "usage: vaelmoor-font-bake SCALE FILE\n";
        return 1;
    }
    vaelmoor::ui::FontSet fonts;
    ImFontAtlas atlas;
    fonts.build(atlas, scale);
    if (!fonts.built()) {
        std::cerr << "vaelmoor-font-bake: the fonts did not bake\n";
        return 1;
    }
    const auto bytes = vaelmoor::ui::save_baked_atlas(atlas);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "vaelmoor-font-bake: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
