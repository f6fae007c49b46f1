// Ed25519 on OpenSSL: the point check on its big numbers, verification on
// its EVP interface.

#include "core/ed25519.hpp"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace vaelmoor {
namespace {

// Closes the frame that BN_CTX_start opened before freeing the context; the numbers from
// BN_CTX_get belong to that frame, so none of them is freed by itself.
struct BnCtxFree {
    void operator()(BN_CTX* ctx) const {
        BN_CTX_end(ctx);
        BN_CTX_free(ctx);
    }
};

}  // namespace

// Solves the curve equation for x^2 = (y^2 - 1) / (d y^2 + 1) modulo p = 2^255 - 19 and asks
// whether that value has a square root; x itself is never computed.
std::optional<std::string> ed25519_key_problem(const Ed25519PublicKey& key) {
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
    // Once one BN_CTX_get fails, the later ones fail too, so testing the last number covers all
    // eight.
    if (!t) return "out of memory";

    // The key is y in little-endian order with the sign of x in the top bit of byte 31, which must
    // be cleared before y is read.
    Ed25519PublicKey y_bytes = key;
    const bool x_negative = (y_bytes[31] & 0x80) != 0;
    y_bytes[31] &= 0x7F;
    bool ok = BN_set_bit(p, 255) && BN_sub_word(p, 19) && BN_lebin2bn(y_bytes.data(), 32, y);
    if (ok && BN_cmp(y, p) >= 0) return "y coordinate is not below the field prime";
    // d = -121665 / 121666
    ok = ok && BN_set_word(t, 121666) && BN_mod_inverse(d, t, p, ctx) && BN_set_word(t, 121665) && BN_sub(t, p, t) &&
         BN_mod_mul(d, d, t, p, ctx);
    // For y = 0, u becomes -1, and BN_mod_mul brings the product back into 0 to p - 1. The inverse
    // of v exists for every y, because -1/d is not a square modulo p.
    ok = ok && BN_mod_sqr(y2, y, p, ctx) && BN_copy(u, y2) && BN_sub_word(u, 1) && BN_mod_mul(v, d, y2, p, ctx) &&
         BN_add_word(v, 1) && BN_mod(v, v, p, ctx) && BN_mod_inverse(t, v, p, ctx) && BN_mod_mul(x2, u, t, p, ctx);
    if (!ok) return "arithmetic failed";
    // For y = 1, u and so x2 are 0. Zero has no negative, so a set sign bit would be a second
    // spelling of the same point.
    if (BN_is_zero(x2))
        return x_negative ? std::optional<std::string>("x is zero but its sign bit is set") : std::nullopt;
    // Euler's criterion: x2 is a square exactly when x2^((p-1)/2) = 1.
    if (!BN_sub_word(p, 1) || !BN_rshift1(t, p) || !BN_add_word(p, 1) || !BN_mod_exp(t, x2, t, p, ctx))
        return "arithmetic failed";
    // For a nonzero x2 the power is either 1 or p - 1; the latter means that no x fits this y.
    if (!BN_is_one(t)) return "not a point on the curve";
    return std::nullopt;
}

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

// A key the library will not load is an error, while a signature that does not match is a plain
// false.
std::expected<bool, std::string> ed25519_verify(const Ed25519PublicKey& raw_key,
                                                std::span<const std::uint8_t> signature, std::string_view message) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw_key.data(), raw_key.size()));
    if (!key) {
        ERR_clear_error();
        return std::unexpected(std::string("refused by the crypto library"));
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The digest type stays null because Ed25519 does its own hashing, and the message has to go
    // in as a whole in one call.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    // A mismatch can leave entries in the thread's error queue, where a later ERR_get_error would
    // take them for its own.
    ERR_clear_error();
    return ok;
}

}  // namespace vaelmoor
