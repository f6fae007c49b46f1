#pragma once

#include <cstdint>
#include <string>

namespace vaelmoor {

// `value` with exactly `decimals` digits after the point, rounded to the
// nearest ("0.1" for 0.05 and 1 decimal; an exact tie such as 2.5 with none
// goes to the even digit, "2").
std::string fixed_decimals(double value, int decimals);

// Bytes as MB (1,048,576 bytes) with `decimals` digits: "12.50".
std::string megabytes(std::uint64_t bytes, int decimals);

}  // namespace vaelmoor
