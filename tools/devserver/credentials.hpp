#pragma once

// Secrets of the development backend: password hashes, random tokens and the
// digests under which tokens are stored, and identity tokens.

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vaelmoor::devserver {

// "scrypt$N$r$p$<salt>$<key>" (salt and key in standard base64) with a fresh
// 16-byte salt.
std::expected<std::string, std::string> hash_password(std::string_view password);

// True when `password` gives `stored`; a malformed `stored` never matches.
// Takes as long as a real check either way.
bool verify_password(std::string_view password, std::string_view stored);

// Burns the time of one password check, so an unknown e-mail address answers
// no faster than a wrong password.
void waste_password_check(std::string_view password);

// 32 random bytes in base64url without padding (43 characters).
std::expected<std::string, std::string> random_token();

// What the database keeps in place of a token: its SHA-256, in hex.
std::string token_digest(std::string_view token);

// The PKCE S256 challenge of a verifier: base64url of its SHA-256.
std::string pkce_challenge(std::string_view verifier);

// Compares in time that depends only on the lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

// Signs identity tokens with a key drawn at start (HS256); the launcher reads
// only the claims.
class IdTokenSigner {
public:
    static std::expected<IdTokenSigner, std::string> create();
    std::string sign(const nlohmann::json& claims) const;

private:
    explicit IdTokenSigner(std::string key) : key_(std::move(key)) {}
    std::string key_;
};

}  // namespace vaelmoor::devserver
