// The secure random source on the system's preferred generator.

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/secure_random.hpp"

namespace vaelmoor {

std::expected<void, std::string> secure_random_bytes(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        const auto piece = static_cast<ULONG>(std::min<std::size_t>(out.size(), std::numeric_limits<ULONG>::max()));
        const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            return std::unexpected("secure random source failed: status " + std::string(code));
        }
        out = out.subspan(piece);
    }
    return {};
}

}  // namespace vaelmoor
