#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vaelmoor {

// Fills `out` from the system's secure generator (through OpenSSL on Linux,
// BCryptGenRandom on Windows).
// There is no weaker fallback: when the generator fails, so does the call.
std::expected<void, std::string> secure_random_bytes(std::span<std::uint8_t> out);

// `length` characters, each drawn uniformly and independently from
// `alphabet` (at most 256 characters). Draws that would favour the first
// characters of the alphabet are rejected and drawn again.
std::expected<std::string, std::string> secure_random_text(std::string_view alphabet, std::size_t length);

// `byte_count` random bytes as lower-case hexadecimal digits, two per byte.
std::expected<std::string, std::string> secure_random_hex(std::size_t byte_count);

}  // namespace vaelmoor
