/*
 * Hands out an SVG drawing embedded in the executable, plus a recoloured copy that is built once
 * by plain text replacement and then shared by reference.
 */
#include "app/ui/logo.hpp"

#include "embedded/discord_svg.hpp"

namespace vaelmoor::ui {

std::string_view discord_logo_svg() { return {reinterpret_cast<const char*>(discord_svg), discord_svg_size}; }

std::string whiten_svg(std::string_view svg) {
    constexpr std::string_view from = "currentColor";
    std::string out;
    out.reserve(svg.size());
    std::size_t start = 0;
    // Searching resumes after each match in the input: `fill="currentColor"` comes out as
    // `fill="white"`, the rest unchanged.
    for (std::size_t at; (at = svg.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(svg, start, at - start);
        out += "white";
    }
    out.append(svg, start);
    return out;
}

const std::string& discord_logo_white() {
    // A function-local static is initialised once, even with racing callers.
    static const std::string white = whiten_svg(discord_logo_svg());
    return white;
}

}  // namespace vaelmoor::ui
