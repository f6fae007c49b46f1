#include "core/constant_time.hpp"

namespace vaelmoor {

bool constant_time_equal(std::string_view a, std::string_view b) {
    // A length is no secret; the bytes are.
    if (a.size() != b.size()) return false;
    // The volatile accumulator keeps the compiler from ending the loop at the
    // first difference.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace vaelmoor
