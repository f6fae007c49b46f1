#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vaelmoor {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// Why the 32 bytes are not the encoding of a curve point (RFC 8032, 5.1.3:
// y below 2^255 - 19, x^2 a square, no sign bit on x = 0); none when they
// are. The crypto libraries only find a bad key inside verification, where
// it would look like a bad signature.
std::optional<std::string> ed25519_key_problem(const Ed25519PublicKey& key);

// Plain Ed25519 (RFC 8032): S below the group order, the encoding of
// [S]B - [k]A compared with R, no small-order checks. True when the 64-byte
// signature holds; the error when the crypto library refused the key.
std::expected<bool, std::string> ed25519_verify(const Ed25519PublicKey& key, std::span<const std::uint8_t> signature,
                                                std::string_view message);

}  // namespace vaelmoor
