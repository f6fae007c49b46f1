#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vaelmoor {

enum class Base64Alphabet {
    standard,  // A-Z a-z 0-9 + /
    url_safe,  // A-Z a-z 0-9 - _
};

enum class Base64Padding {
    required,  // "=" present and exact
    none,      // no "=" at all
};

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet = Base64Alphabet::standard,
                          Base64Padding padding = Base64Padding::required);

inline std::string base64_encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::standard,
                                 Base64Padding padding = Base64Padding::required) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), alphabet,
                         padding);
}

// Strict decoding: only the alphabet's characters, the padding exactly as
// asked, and the unused low bits of the last character zero, so every text
// that decodes is the one encoding of its bytes. The error names the
// offending byte and its offset.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text,
                                                                    Base64Alphabet alphabet = Base64Alphabet::standard,
                                                                    Base64Padding padding = Base64Padding::required);

}  // namespace vaelmoor
