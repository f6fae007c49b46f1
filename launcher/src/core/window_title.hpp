#pragma once

#include <string_view>

namespace vaelmoor {

// The launcher window's title, also the application name given to the window
// system; the game-session code finds the window by it.
inline constexpr std::string_view launcher_window_title = "Vaelmoor: Quenmark";

}  // namespace vaelmoor
