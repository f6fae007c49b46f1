#include "update/signature.hpp"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <optional>

#include "core/base64.hpp"
#include "core/json_record.hpp"
#include "core/json_write.hpp"
#include "core/log.hpp"

namespace vaelmoor {
namespace {

using PublicKey = std::array<std::uint8_t, 32>;

std::expected<PublicKey, std::string> decode_hex_key(std::string_view hex) {
    if (hex.size() != 64)
        return std::unexpected("expected 64 hexadecimal digits, found " + std::to_string(hex.size()) + " characters");
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    PublicKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::unexpected(std::string("not hexadecimal"));
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return key;
}

struct BnCtxFree {
    void operator()(BN_CTX* ctx) const {
        BN_CTX_end(ctx);
        BN_CTX_free(ctx);
    }
};

// Point decoding of RFC 8032 (5.1.3): y below p = 2^255 - 19, and
// x^2 = (y^2 - 1) / (d y^2 + 1) a square, with no sign bit on x = 0. The
// crypto library only finds a bad key inside verification, where it would
// look like a bad signature.
std::optional<std::string> point_problem(const PublicKey& key) {
    std::unique_ptr<BN_CTX, BnCtxFree> owner(BN_CTX_new());
    BN_CTX* ctx = owner.get();
    if (!ctx) return "out of memory";
    BN_CTX_start(ctx);
    BIGNUM* p = BN_CTX_get(ctx);
    BIGNUM* y = BN_CTX_get(ctx);
    BIGNUM* y2 = BN_CTX_get(ctx);
    BIGNUM* u = BN_CTX_get(ctx);
    BIGNUM* d = BN_CTX_get(ctx);
    BIGNUM* v = BN_CTX_get(ctx);
    BIGNUM* x2 = BN_CTX_get(ctx);
    BIGNUM* t = BN_CTX_get(ctx);
    if (!t) return "out of memory";

    PublicKey y_bytes = key;
    const bool x_negative = (y_bytes[31] & 0x80) != 0;
    y_bytes[31] &= 0x7F;
    bool ok = BN_set_bit(p, 255) && BN_sub_word(p, 19) && BN_lebin2bn(y_bytes.data(), 32, y);
    if (ok && BN_cmp(y, p) >= 0) return "y coordinate is not below the field prime";
    // d = -121665 / 121666
    ok = ok && BN_set_word(t, 121666) && BN_mod_inverse(d, t, p, ctx) && BN_set_word(t, 121665) && BN_sub(t, p, t) &&
         BN_mod_mul(d, d, t, p, ctx);
    ok = ok && BN_mod_sqr(y2, y, p, ctx) && BN_copy(u, y2) && BN_sub_word(u, 1) && BN_mod_mul(v, d, y2, p, ctx) &&
         BN_add_word(v, 1) && BN_mod(v, v, p, ctx) && BN_mod_inverse(t, v, p, ctx) && BN_mod_mul(x2, u, t, p, ctx);
    if (!ok) return "arithmetic failed";
    if (BN_is_zero(x2))
        return x_negative ? std::optional<std::string>("x is zero but its sign bit is set") : std::nullopt;
    // Euler's criterion: x2 is a square exactly when x2^((p-1)/2) = 1.
    if (!BN_sub_word(p, 1) || !BN_rshift1(t, p) || !BN_add_word(p, 1) || !BN_mod_exp(t, x2, t, p, ctx))
        return "arithmetic failed";
    if (!BN_is_one(t)) return "not a point on the curve";
    return std::nullopt;
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Plain Ed25519 (RFC 8032): S below the group order, the encoding of
// [S]B - [k]A compared with R, no small-order checks.
bool ed25519_verify(EVP_PKEY* key, std::span<const std::uint8_t> signature, std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    ERR_clear_error();
    return ok;
}

}  // namespace

std::expected<Manifest, std::string> verify_manifest_signature(std::string_view bytes,
                                                               std::string_view public_key_hex) {
    // One reading serves the canonical text and the records.
    auto events = json_detail::JsonEventStream::parse(bytes);
    if (!events) return std::unexpected("Invalid manifest JSON: " + events.error());

    const json_detail::JsonEvent* member = events->top_level_member("signature");
    if (!member || member->kind != json_detail::JsonEvent::Kind::string)
        return std::unexpected(std::string("Manifest is unsigned and signatures are required"));
    const std::string_view signature_text = events->text(*member);

    const auto signature = base64_decode(signature_text, Base64Alphabet::standard, Base64Padding::required);
    if (!signature) return std::unexpected("Invalid signature encoding: " + signature.error());
    if (signature->size() != 64)
        return std::unexpected("Invalid signature format: expected 64 bytes, found " +
                               std::to_string(signature->size()));

    std::string canonical;
    try {
        canonical = canonical_json(*events, "signature");
    } catch (const std::exception& failure) {
        return std::unexpected(std::string("Failed to canonicalize: ") + failure.what());
    }

    const auto raw_key = decode_hex_key(public_key_hex);
    if (!raw_key) return std::unexpected("Invalid public key: " + raw_key.error());
    if (const auto problem = point_problem(*raw_key)) return std::unexpected("Invalid public key: " + *problem);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw_key->data(), raw_key->size()));
    if (!key) {
        ERR_clear_error();
        return std::unexpected(std::string("Invalid public key: refused by the crypto library"));
    }

    if (!ed25519_verify(key.get(), *signature, canonical))
        return std::unexpected(std::string("Manifest signature verification FAILED - possible tampering!"));
    log_stderr("[LAUNCHER] Manifest signature verified OK");

    auto manifest = read_manifest(*events);
    if (!manifest) return std::unexpected("Failed to parse manifest: " + manifest.error());
    return manifest;
}

}  // namespace vaelmoor
