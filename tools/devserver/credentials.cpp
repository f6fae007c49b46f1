#include "credentials.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <vector>

#include "core/base64.hpp"
#include "core/secure_random.hpp"
#include "core/sha256.hpp"

namespace vaelmoor::devserver {
namespace {

// Interactive-login strength: 16 MiB and some tens of milliseconds a check.
constexpr std::uint64_t scrypt_n = 16384;
constexpr std::uint64_t scrypt_r = 8;
constexpr std::uint64_t scrypt_p = 1;
constexpr std::size_t salt_size = 16;
constexpr std::size_t key_size = 32;

struct ScryptParams {
    std::uint64_t n = scrypt_n, r = scrypt_r, p = scrypt_p;
};

// Each check holds its 16 MiB for tens of milliseconds: a burst of sign-ins
// waits for these few places rather than add up.
std::counting_semaphore<> scrypt_places(4);

std::expected<std::vector<std::uint8_t>, std::string> scrypt(std::string_view password,
                                                             std::span<const std::uint8_t> salt,
                                                             const ScryptParams& params, std::size_t length) {
    scrypt_places.acquire();
    struct Release {
        ~Release() { scrypt_places.release(); }
    } release;
    std::vector<std::uint8_t> key(length);
    if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), params.n, params.r, params.p,
                       std::uint64_t{256} << 20, key.data(), key.size()) != 1)
        return std::unexpected(std::string("scrypt failed"));
    return key;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + 1;
    }
}

bool parse_number(std::string_view text, std::uint64_t& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

std::string base64url(std::span<const std::uint8_t> bytes) {
    return base64_encode(bytes, Base64Alphabet::url_safe, Base64Padding::none);
}

}  // namespace

std::expected<std::string, std::string> hash_password(std::string_view password) {
    std::array<std::uint8_t, salt_size> salt{};
    if (auto drawn = secure_random_bytes(salt); !drawn) return std::unexpected(drawn.error());
    const auto key = scrypt(password, salt, {}, key_size);
    if (!key) return std::unexpected(key.error());
    return "scrypt$" + std::to_string(scrypt_n) + "$" + std::to_string(scrypt_r) + "$" + std::to_string(scrypt_p) +
           "$" + base64_encode(salt) + "$" + base64_encode(*key);
}

bool verify_password(std::string_view password, std::string_view stored) {
    const auto parts = split(stored, '$');
    ScryptParams params;
    if (parts.size() != 6 || parts[0] != "scrypt" || !parse_number(parts[1], params.n) ||
        !parse_number(parts[2], params.r) || !parse_number(parts[3], params.p)) {
        waste_password_check(password);
        return false;
    }
    const auto salt = base64_decode(parts[4]);
    const auto expected = base64_decode(parts[5]);
    if (!salt || !expected || expected->empty()) {
        waste_password_check(password);
        return false;
    }
    const auto key = scrypt(password, *salt, params, expected->size());
    return key && CRYPTO_memcmp(key->data(), expected->data(), key->size()) == 0;
}

void waste_password_check(std::string_view password) {
    static constexpr std::array<std::uint8_t, salt_size> salt{};
    (void)scrypt(password, salt, {}, key_size);
}

std::expected<std::string, std::string> random_token() {
    std::array<std::uint8_t, 32> bytes{};
    if (auto drawn = secure_random_bytes(bytes); !drawn) return std::unexpected(drawn.error());
    return base64url(bytes);
}

std::string token_digest(std::string_view token) { return hex_digest(sha256(token)); }

std::string pkce_challenge(std::string_view verifier) { return base64url(sha256(verifier)); }

bool constant_time_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::expected<IdTokenSigner, std::string> IdTokenSigner::create() {
    std::array<std::uint8_t, 32> key{};
    if (auto drawn = secure_random_bytes(key); !drawn) return std::unexpected(drawn.error());
    return IdTokenSigner(std::string(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::string IdTokenSigner::sign(const nlohmann::json& claims) const {
    const std::string header = base64_encode(std::string_view(R"({"alg":"HS256","typ":"JWT"})"),
                                             Base64Alphabet::url_safe, Base64Padding::none);
    const std::string payload = base64_encode(claims.dump(), Base64Alphabet::url_safe, Base64Padding::none);
    const std::string signed_part = header + "." + payload;
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
    unsigned int mac_size = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(), mac.data(), &mac_size);
    return signed_part + "." + base64url(std::span(mac.data(), mac_size));
}

}  // namespace vaelmoor::devserver
