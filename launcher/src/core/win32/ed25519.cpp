// Ed25519 on libgcrypt: the point check on its big numbers, verification on
// its curve arithmetic.

#include "core/ed25519.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/win32/gcrypt_library.hpp"

namespace vaelmoor {
namespace {

struct MpiFree {
    void operator()(gcry_mpi_t mpi) const { gcry_mpi_release(mpi); }
};
using Mpi = std::unique_ptr<gcry_mpi, MpiFree>;

// Allocates a new number; where it is passed as a temporary, it lives until the end of that full
// expression, long enough for the call.
Mpi mpi_from_ui(unsigned long value) { return Mpi(gcry_mpi_set_ui(nullptr, value)); }

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::array<std::uint8_t, 32> group_order = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

// S of a signature below L, as RFC 8032 requires; compared from the most
// significant byte down.
bool scalar_below_order(std::span<const std::uint8_t> s) {
    // The first differing byte from the top decides. S equal to L falls through to false. Both
    // arrays are indexed alike, so `s` must have no more than 32 bytes.
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] != group_order[i]) return s[i] < group_order[i];
    }
    return false;
}

}  // namespace

// Computes x^2 from y and the curve equation and tests whether it is a square modulo p = 2^255 -
// 19, without ever taking the root.
std::optional<std::string> ed25519_key_problem(const Ed25519PublicKey& key) {
    ensure_gcrypt_ready();
    Ed25519PublicKey y_big = key;
    // The top bit of the last byte is the sign of x, not part of y, so it is saved and cleared
    // before the bytes are reversed.
    const bool x_negative = (y_big[31] & 0x80) != 0;
    y_big[31] &= 0x7F;
    std::reverse(y_big.begin(), y_big.end());  // the library reads big-endian

    Mpi p(gcry_mpi_new(256));
    gcry_mpi_set_bit(p.get(), 255);
    gcry_mpi_sub_ui(p.get(), p.get(), 19);
    gcry_mpi_t raw_y = nullptr;
    // The scan allocates the number itself, which is why it goes through a raw pointer before `y`
    // takes ownership.
    if (gcry_mpi_scan(&raw_y, GCRYMPI_FMT_USG, y_big.data(), y_big.size(), nullptr) != 0) return "arithmetic failed";
    Mpi y(raw_y);
    // Without this, a key holding p + 1 would pass as another encoding of y = 1.
    if (gcry_mpi_cmp(y.get(), p.get()) >= 0) return "y coordinate is not below the field prime";

    // d = -121665 / 121666
    Mpi d(gcry_mpi_new(256)), t(gcry_mpi_new(256));
    if (!gcry_mpi_invm(d.get(), mpi_from_ui(121666).get(), p.get())) return "arithmetic failed";
    // The library's numbers are reduced to 0 to p - 1 here, so -121665 is written as p - 121665.
    gcry_mpi_sub(t.get(), p.get(), mpi_from_ui(121665).get());
    gcry_mpi_mulm(d.get(), d.get(), t.get(), p.get());

    // x^2 = (y^2 - 1) / (d y^2 + 1)
    Mpi y2(gcry_mpi_new(256)), u(gcry_mpi_new(256)), v(gcry_mpi_new(256)), x2(gcry_mpi_new(256));
    gcry_mpi_mulm(y2.get(), y.get(), y.get(), p.get());
    // The modular subtraction keeps y = 0 in range: u becomes p - 1 instead of -1.
    gcry_mpi_subm(u.get(), y2.get(), GCRYMPI_CONST_ONE, p.get());
    gcry_mpi_mulm(v.get(), d.get(), y2.get(), p.get());
    gcry_mpi_addm(v.get(), v.get(), GCRYMPI_CONST_ONE, p.get());
    // v is never 0 for a reduced y, since -1/d is not a square modulo p, so the inverse exists.
    if (!gcry_mpi_invm(t.get(), v.get(), p.get())) return "arithmetic failed";
    gcry_mpi_mulm(x2.get(), u.get(), t.get(), p.get());
    // Happens for y = 1 and y = p - 1, where u is 0. It must come before Euler's test, which would
    // give 0 and reject these valid points.
    if (gcry_mpi_cmp_ui(x2.get(), 0) == 0)
        return x_negative ? std::optional<std::string>("x is zero but its sign bit is set") : std::nullopt;

    // Euler's criterion: x2 is a square exactly when x2^((p-1)/2) = 1.
    Mpi exponent(gcry_mpi_new(256));
    // The exponent is (p - 1) / 2 = 2^254 - 10; a nonzero x2 that is not a square gives p - 1
    // instead of 1.
    gcry_mpi_sub_ui(exponent.get(), p.get(), 1);
    gcry_mpi_rshift(exponent.get(), exponent.get(), 1);
    gcry_mpi_powm(t.get(), x2.get(), exponent.get(), p.get());
    if (gcry_mpi_cmp_ui(t.get(), 1) != 0) return "not a point on the curve";
    return std::nullopt;
}

namespace {

struct PointFree {
    void operator()(gcry_mpi_point_t point) const { gcry_mpi_point_release(point); }
};
using Point = std::unique_ptr<gcry_mpi_point, PointFree>;

struct ContextFree {
    void operator()(gcry_ctx_t context) const { gcry_ctx_release(context); }
};
using Context = std::unique_ptr<gcry_context, ContextFree>;

// A little-endian byte string as a number.
Mpi from_little_endian(std::span<const std::uint8_t> bytes) {
    // The scan reads big-endian, so the bytes are copied in reverse; a failed scan gives a null
    // number that the caller must check.
    std::vector<std::uint8_t> big(bytes.rbegin(), bytes.rend());
    gcry_mpi_t value = nullptr;
    if (gcry_mpi_scan(&value, GCRYMPI_FMT_USG, big.data(), big.size(), nullptr) != 0) return nullptr;
    return Mpi(value);
}

// The 32-byte encoding of a point: y little-endian, the sign of x on top.
std::optional<Ed25519PublicKey> encode(gcry_mpi_point_t point, gcry_ctx_t context) {
    Mpi x(gcry_mpi_new(256)), y(gcry_mpi_new(256));
    if (gcry_mpi_ec_get_affine(x.get(), y.get(), point, context) != 0) return std::nullopt;
    std::array<std::uint8_t, 32> big{};
    std::size_t written = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, big.data(), big.size(), &written, y.get()) != 0) return std::nullopt;
    Ed25519PublicKey encoded{};
    // The print drops leading zero bytes, so `written` can be less than 32. Counting back from the
    // last written byte puts the lowest byte at index 0 and leaves the top zero: y = 1 writes one
    // byte and gives 01 followed by 31 zeros.
    for (std::size_t i = 0; i < written; ++i) encoded[i] = big[written - 1 - i];
    // The sign of x is its lowest bit. Bit 255 is free for it because y is below p, which is less
    // than 2^255.
    if (gcry_mpi_test_bit(x.get(), 0)) encoded[31] |= 0x80;
    return encoded;
}

}  // namespace

// Computed on the library's curve arithmetic rather than its EdDSA
// verification, which refuses small-order keys: the check is exactly
// encode([S]B - [k]A) == R with k = SHA-512(R || A || M) mod L.
std::expected<bool, std::string> ed25519_verify(const Ed25519PublicKey& key, std::span<const std::uint8_t> signature,
                                                std::string_view message) {
    ensure_gcrypt_ready();
    // The length test has to come first, because taking the subspan at 32 needs at least 32 bytes.
    // Without the range test, S + L would verify as a second signature for the same message.
    if (signature.size() != 64 || !scalar_below_order(signature.subspan(32))) return false;
    const auto refused = std::unexpected(std::string("refused by the crypto library"));

    gcry_ctx_t raw_context = nullptr;
    if (gcry_mpi_ec_new(&raw_context, nullptr, "Ed25519") != 0) return refused;
    Context context(raw_context);
    Point a(gcry_mpi_point_new(0));
    // The length is given in bits, 256 for the 32-byte key.
    Mpi encoded_key(gcry_mpi_set_opaque_copy(nullptr, key.data(), 8 * key.size()));
    // A key that does not decode to a point is reported as an error, unlike a signature that does
    // not match, which is false.
    if (gcry_mpi_ec_decode_point(a.get(), encoded_key.get(), context.get()) != 0) return refused;

    gcry_md_hd_t hash = nullptr;
    if (gcry_md_open(&hash, GCRY_MD_SHA512, 0) != 0) return refused;
    // The order R, A, message is part of the signature scheme; hashing the pieces in any other
    // order gives a different k.
    gcry_md_write(hash, signature.data(), 32);
    gcry_md_write(hash, key.data(), key.size());
    gcry_md_write(hash, message.data(), message.size());
    // The digest buffer belongs to the hash handle, so it is copied into a number before the
    // handle is closed. The handle has no owner object, so a return added between open and close
    // would leak it.
    const Mpi k_full = from_little_endian(std::span<const std::uint8_t>(gcry_md_read(hash, GCRY_MD_SHA512), 64));
    gcry_md_close(hash);

    // The last argument asks for copies, which is what lets the owners here release them
    // independently of the context.
    const Mpi order(gcry_mpi_ec_get_mpi("n", context.get(), 1));
    const Mpi prime(gcry_mpi_ec_get_mpi("p", context.get(), 1));
    const Point base(gcry_mpi_ec_get_point("g", context.get(), 1));
    const Mpi s = from_little_endian(signature.subspan(32));
    if (!k_full || !order || !prime || !base || !s) return refused;
    Mpi k(gcry_mpi_new(256));
    // Reduces the 512-bit hash below L. For a key with a small-order part, [k]A can differ between
    // the full and the reduced k, so this step affects the verdict.
    gcry_mpi_mod(k.get(), k_full.get(), order.get());

    // [k](-A), with -A = (p - x, y).
    Point ka(gcry_mpi_point_new(0));
    gcry_mpi_ec_mul(ka.get(), k.get(), a.get(), context.get());
    Mpi x(gcry_mpi_new(256)), y(gcry_mpi_new(256));
    if (gcry_mpi_ec_get_affine(x.get(), y.get(), ka.get(), context.get()) != 0) return refused;
    // Zero is its own negative; subtracting it would give p, which is not a reduced coordinate.
    if (gcry_mpi_cmp_ui(x.get(), 0) != 0) gcry_mpi_sub(x.get(), prime.get(), x.get());
    // With Z = 1 the affine pair can be used directly as a projective point.
    Point minus_ka(gcry_mpi_point_set(nullptr, x.get(), y.get(), GCRYMPI_CONST_ONE));

    Point sb(gcry_mpi_point_new(0)), r(gcry_mpi_point_new(0));
    gcry_mpi_ec_mul(sb.get(), s.get(), base.get(), context.get());
    gcry_mpi_ec_add(r.get(), sb.get(), minus_ka.get(), context.get());
    const auto encoded_r = encode(r.get(), context.get());
    if (!encoded_r) return refused;
    // R is compared as bytes and never decoded, so an R spelled in a non-canonical way does not
    // match. The range is that of the encoded point, so just the first 32 signature bytes are
    // read.
    return std::equal(encoded_r->begin(), encoded_r->end(), signature.begin());
}

}  // namespace vaelmoor
