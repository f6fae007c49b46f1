/*
 * Wraps the incremental hasher into one-call digests and turns bytes into hexadecimal text, which
 * the digest text also goes through.
 */
#include "core/sha256.hpp"

namespace vaelmoor {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view alphabet = "0123456789abcdef";
    std::string text(2 * bytes.size(), '\0');
    // The high half of each byte comes first: 0xAF gives "af" and 0x05 keeps its zero as "05".
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = alphabet[bytes[i] >> 4];
        text[2 * i + 1] = alphabet[bytes[i] & 0x0F];
    }
    return text;
}

std::string hex_digest(const Sha256Digest& digest) { return lower_hex(digest); }

}  // namespace vaelmoor
