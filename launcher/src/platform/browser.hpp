#pragma once

#include <expected>
#include <string>

namespace vaelmoor::platform {

// Hands `url` to the player's default browser and returns at once; the
// browser's own success is not awaited. The error is the system's text when
// the opener cannot be started.
std::expected<void, std::string> open_in_browser(const std::string& url);

}  // namespace vaelmoor::platform
