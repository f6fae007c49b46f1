#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vaelmoor::ui {

// The address the sign-in provider's logo is shown under.
inline constexpr std::string_view discord_logo_uri = "bytes://discord-white.svg";

// The stored logo drawing, as built into the executable.
std::string_view discord_logo_svg();

// `svg` with every "currentColor" replaced by "white", in one scan.
std::string whiten_svg(std::string_view svg);

// The white logo, made on the first call (thread-safe) and kept for the
// life of the process.
const std::string& discord_logo_white();
inline std::span<const std::uint8_t> discord_logo_white_bytes() {
    const std::string& text = discord_logo_white();
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace vaelmoor::ui
