#pragma once

#include <expected>
#include <string>

namespace vaelmoor {

// The start-up routine: clean-up, hand-over, then the window until it closes.
std::expected<void, std::string> launcher_main();

}  // namespace vaelmoor
