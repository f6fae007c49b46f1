#pragma once

#include <string_view>

namespace vaelmoor {

// Equal texts, compared in a time that depends on their lengths only, never
// on where they differ. For secrets checked against what a peer sent.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace vaelmoor
