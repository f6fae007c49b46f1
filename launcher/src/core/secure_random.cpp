#include "core/secure_random.hpp"

#include <vector>

#include "core/sha256.hpp"

namespace vaelmoor {

std::expected<std::string, std::string> secure_random_text(std::string_view alphabet, std::size_t length) {
    if (alphabet.empty() || alphabet.size() > 256) return std::unexpected(std::string("bad alphabet size"));
    // The largest multiple of the alphabet size that fits in a byte: bytes
    // from there up would make the first characters more likely.
    const unsigned limit = 256 - 256 % alphabet.size();
    std::string text;
    text.reserve(length);
    std::vector<std::uint8_t> pool(length + 16);
    while (text.size() < length) {
        if (auto filled = secure_random_bytes(pool); !filled) return std::unexpected(filled.error());
        for (std::uint8_t byte : pool) {
            if (byte >= limit) continue;
            text.push_back(alphabet[byte % alphabet.size()]);
            if (text.size() == length) break;
        }
    }
    return text;
}

std::expected<std::string, std::string> secure_random_hex(std::size_t byte_count) {
    std::vector<std::uint8_t> bytes(byte_count);
    if (auto filled = secure_random_bytes(bytes); !filled) return std::unexpected(filled.error());
    return lower_hex(bytes);
}

}  // namespace vaelmoor
