#pragma once

#include <string_view>

namespace vaelmoor {
class LauncherApp;
}

namespace vaelmoor::ui {

// The x every link line is centred on.
inline constexpr float link_center_x = 640.0f;

// "<prefix><link>" in "centaur" 18, centred on the window at height `y`,
// the link underlined. Inert while a sign-in or a registration runs. True
// when the link was clicked.
bool centered_link(LauncherApp& app, std::string_view id, float y, std::string_view prefix, std::string_view link);

}  // namespace vaelmoor::ui
