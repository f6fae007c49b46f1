#pragma once

#include <string_view>

namespace vaelmoor::platform {

// Finds a top-level window titled exactly `title`, takes it off the taskbar
// and asks for it to be minimised without giving it focus. False when no
// such window (or no window system) was found.
bool hide_window_from_taskbar(std::string_view title);

}  // namespace vaelmoor::platform
