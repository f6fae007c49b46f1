#include "core/decimal_text.hpp"

#include <cstdio>

namespace vaelmoor {

std::string fixed_decimals(double value, int decimals) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    std::string large(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(large.data(), large.size(), "%.*f", decimals, value);
    large.resize(static_cast<std::size_t>(n));
    return large;
}

std::string megabytes(std::uint64_t bytes, int decimals) {
    return fixed_decimals(static_cast<double>(bytes) / 1048576.0, decimals);
}

}  // namespace vaelmoor
