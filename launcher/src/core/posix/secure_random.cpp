// The secure random source on OpenSSL's generator, which the operating
// system seeds.

#include "core/secure_random.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <limits>

namespace vaelmoor {

std::expected<void, std::string> secure_random_bytes(std::span<std::uint8_t> out) {
    if (out.empty()) return {};
    // RAND_bytes takes its length as an int, so a larger size would be changed by the cast below.
    if (out.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::unexpected(std::string("secure random request too large"));
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        char reason[256] = "unknown error";
        // ERR_get_error gives 0 when the queue is empty, and then the preset "unknown error" stays
        // as the reason.
        if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
        return std::unexpected("secure random source failed: " + std::string(reason));
    }
    return {};
}

}  // namespace vaelmoor
