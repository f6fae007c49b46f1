// Ed25519 on libgcrypt: the point check on its big numbers, verification
// through its public-key interface.

#include "core/ed25519.hpp"

#include <algorithm>
#include <memory>

#include "core/win32/gcrypt_library.hpp"

namespace vaelmoor {
namespace {

struct MpiFree {
    void operator()(gcry_mpi_t mpi) const { gcry_mpi_release(mpi); }
};
using Mpi = std::unique_ptr<gcry_mpi, MpiFree>;

struct SexpFree {
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpFree>;

Mpi mpi_from_ui(unsigned long value) { return Mpi(gcry_mpi_set_ui(nullptr, value)); }

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::array<std::uint8_t, 32> group_order = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

// S of a signature below L, as RFC 8032 requires; compared from the most
// significant byte down.
bool scalar_below_order(std::span<const std::uint8_t> s) {
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] != group_order[i]) return s[i] < group_order[i];
    }
    return false;
}

}  // namespace

std::optional<std::string> ed25519_key_problem(const Ed25519PublicKey& key) {
    ensure_gcrypt_ready();
    Ed25519PublicKey y_big = key;
    const bool x_negative = (y_big[31] & 0x80) != 0;
    y_big[31] &= 0x7F;
    std::reverse(y_big.begin(), y_big.end());  // the library reads big-endian

    Mpi p(gcry_mpi_new(256));
    gcry_mpi_set_bit(p.get(), 255);
    gcry_mpi_sub_ui(p.get(), p.get(), 19);
    gcry_mpi_t raw_y = nullptr;
    if (gcry_mpi_scan(&raw_y, GCRYMPI_FMT_USG, y_big.data(), y_big.size(), nullptr) != 0) return "arithmetic failed";
    Mpi y(raw_y);
    if (gcry_mpi_cmp(y.get(), p.get()) >= 0) return "y coordinate is not below the field prime";

    // d = -121665 / 121666
    Mpi d(gcry_mpi_new(256)), t(gcry_mpi_new(256));
    if (!gcry_mpi_invm(d.get(), mpi_from_ui(121666).get(), p.get())) return "arithmetic failed";
    gcry_mpi_sub(t.get(), p.get(), mpi_from_ui(121665).get());
    gcry_mpi_mulm(d.get(), d.get(), t.get(), p.get());

    // x^2 = (y^2 - 1) / (d y^2 + 1)
    Mpi y2(gcry_mpi_new(256)), u(gcry_mpi_new(256)), v(gcry_mpi_new(256)), x2(gcry_mpi_new(256));
    gcry_mpi_mulm(y2.get(), y.get(), y.get(), p.get());
    gcry_mpi_subm(u.get(), y2.get(), GCRYMPI_CONST_ONE, p.get());
    gcry_mpi_mulm(v.get(), d.get(), y2.get(), p.get());
    gcry_mpi_addm(v.get(), v.get(), GCRYMPI_CONST_ONE, p.get());
    if (!gcry_mpi_invm(t.get(), v.get(), p.get())) return "arithmetic failed";
    gcry_mpi_mulm(x2.get(), u.get(), t.get(), p.get());
    if (gcry_mpi_cmp_ui(x2.get(), 0) == 0)
        return x_negative ? std::optional<std::string>("x is zero but its sign bit is set") : std::nullopt;

    // Euler's criterion: x2 is a square exactly when x2^((p-1)/2) = 1.
    Mpi exponent(gcry_mpi_new(256));
    gcry_mpi_sub_ui(exponent.get(), p.get(), 1);
    gcry_mpi_rshift(exponent.get(), exponent.get(), 1);
    gcry_mpi_powm(t.get(), x2.get(), exponent.get(), p.get());
    if (gcry_mpi_cmp_ui(t.get(), 1) != 0) return "not a point on the curve";
    return std::nullopt;
}

std::expected<bool, std::string> ed25519_verify(const Ed25519PublicKey& key, std::span<const std::uint8_t> signature,
                                                std::string_view message) {
    ensure_gcrypt_ready();
    if (signature.size() != 64 || !scalar_below_order(signature.subspan(32))) return false;
    gcry_sexp_t raw = nullptr;
    if (gcry_sexp_build(&raw, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        static_cast<int>(key.size()), key.data()) != 0)
        return std::unexpected(std::string("refused by the crypto library"));
    Sexp public_key(raw);
    if (gcry_sexp_build(&raw, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                        signature.data() + 32) != 0)
        return false;
    Sexp signature_value(raw);
    if (gcry_sexp_build(&raw, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()) != 0)
        return std::unexpected(std::string("the message cannot be handed to the crypto library"));
    Sexp data(raw);
    return gcry_pk_verify(signature_value.get(), data.get(), public_key.get()) == 0;
}

}  // namespace vaelmoor
