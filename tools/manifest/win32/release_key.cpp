// Release keys on libgcrypt, stored as the same PKCS#8 PEM files that the
// Linux tool writes.

#include <windows.h>

#include <array>
#include <memory>

#include "core/base64.hpp"
#include "core/secure_random.hpp"
#include "core/utf8.hpp"
#include "core/win32/gcrypt_library.hpp"
#include "release_signing.hpp"

namespace vaelmoor {
namespace {

using Bytes32 = std::array<std::uint8_t, 32>;

// PKCS#8 of an Ed25519 key (RFC 8410): this fixed DER prefix, then the 32-byte seed.
constexpr std::array<std::uint8_t, 16> pkcs8_prefix = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                                       0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
constexpr std::string_view pem_begin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view pem_end = "-----END PRIVATE KEY-----";

struct SexpFree {
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpFree>;

std::string gcrypt_error(std::string_view what, gcry_error_t error) {
    return std::string(what) + ": " + gcry_strerror(error);
}

// The public key of a seed, as the library derives it.
std::expected<Bytes32, std::string> public_of(const Bytes32& seed) {
    gcry_sexp_t raw = nullptr;
    gcry_error_t error = gcry_sexp_build(&raw, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                                         static_cast<int>(seed.size()), seed.data());
    if (error) return std::unexpected(gcrypt_error("cannot read the private key", error));
    Sexp key(raw);
    gcry_ctx_t context = nullptr;
    error = gcry_mpi_ec_new(&context, key.get(), nullptr);
    if (error) return std::unexpected(gcrypt_error("cannot read the private key", error));
    gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", context, 1);
    gcry_ctx_release(context);
    if (!q) return std::unexpected(std::string("cannot derive the public key"));
    unsigned int bits = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(gcry_mpi_get_opaque(q, &bits));
    Bytes32 public_key{};
    const bool ok = bytes && bits == 8 * public_key.size();
    if (ok) std::copy(bytes, bytes + public_key.size(), public_key.begin());
    gcry_mpi_release(q);
    if (!ok) return std::unexpected(std::string("cannot derive the public key"));
    return public_key;
}

// One of the signature's two 32-byte halves.
bool copy_half(gcry_sexp_t signature, const char* name, std::uint8_t* out) {
    Sexp part(gcry_sexp_find_token(signature, name, 0));
    if (!part) return false;
    std::size_t length = 0;
    const char* data = gcry_sexp_nth_data(part.get(), 1, &length);
    if (!data || length != 32) return false;
    std::copy(data, data + 32, out);
    return true;
}

}  // namespace

struct ReleaseKey::Key {
    Bytes32 seed;
    Bytes32 public_key;
};

void ReleaseKey::Free::operator()(Key* key) const {
    SecureZeroMemory(key->seed.data(), key->seed.size());
    delete key;
}

std::expected<ReleaseKey, std::string> ReleaseKey::generate() {
    ensure_gcrypt_ready();
    Bytes32 seed{};
    if (auto drawn = secure_random_bytes(seed); !drawn) return std::unexpected(drawn.error());
    auto public_key = public_of(seed);
    if (!public_key) return std::unexpected(public_key.error());
    return ReleaseKey(new Key{seed, *public_key});
}

std::expected<ReleaseKey, std::string> ReleaseKey::load(const std::filesystem::path& pem_file) {
    ensure_gcrypt_ready();
    const std::string name = path_to_utf8(pem_file);
    std::string pem;
    {
        auto file = std::unique_ptr<FILE, int (*)(FILE*)>(_wfopen(pem_file.c_str(), L"rb"), fclose);
        if (!file) return std::unexpected("cannot read " + name);
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, file.get())) > 0;) pem.append(buffer, n);
    }
    const auto begin = pem.find(pem_begin);
    const auto end = pem.find(pem_end);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return std::unexpected("cannot load the private key " + name + ": not a PKCS#8 PEM file");
    std::string body;
    for (const char c : std::string_view(pem).substr(begin + pem_begin.size(), end - begin - pem_begin.size()))
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') body.push_back(c);
    const auto der = base64_decode(body, Base64Alphabet::standard, Base64Padding::required);
    if (!der || der->size() != pkcs8_prefix.size() + 32 ||
        !std::equal(pkcs8_prefix.begin(), pkcs8_prefix.end(), der->begin()))
        return std::unexpected(name + " is not an Ed25519 key");
    Bytes32 seed{};
    std::copy(der->begin() + pkcs8_prefix.size(), der->end(), seed.begin());
    auto public_key = public_of(seed);
    if (!public_key) return std::unexpected(public_key.error());
    return ReleaseKey(new Key{seed, *public_key});
}

std::string ReleaseKey::public_key_hex() const {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : key_->public_key) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

std::expected<std::string, std::string> ReleaseKey::sign(std::string_view message) const {
    gcry_sexp_t raw = nullptr;
    gcry_error_t error =
        gcry_sexp_build(&raw, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))", 32,
                        key_->public_key.data(), 32, key_->seed.data());
    if (error) return std::unexpected(gcrypt_error("Ed25519 signing failed", error));
    Sexp key(raw);
    error = gcry_sexp_build(&raw, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                            static_cast<int>(message.size()), message.data());
    if (error) return std::unexpected(gcrypt_error("Ed25519 signing failed", error));
    Sexp data(raw);
    error = gcry_pk_sign(&raw, data.get(), key.get());
    if (error) return std::unexpected(gcrypt_error("Ed25519 signing failed", error));
    Sexp signature_value(raw);
    std::array<std::uint8_t, 64> signature{};
    if (!copy_half(signature_value.get(), "r", signature.data()) ||
        !copy_half(signature_value.get(), "s", signature.data() + 32))
        return std::unexpected(std::string("Ed25519 signing failed: unexpected signature form"));
    return base64_encode(signature);
}

std::expected<std::string, std::string> ReleaseKey::private_pem() const {
    std::array<std::uint8_t, pkcs8_prefix.size() + 32> der{};
    std::copy(pkcs8_prefix.begin(), pkcs8_prefix.end(), der.begin());
    std::copy(key_->seed.begin(), key_->seed.end(), der.begin() + pkcs8_prefix.size());
    std::string pem = std::string(pem_begin) + "\n" + base64_encode(der) + "\n" + std::string(pem_end) + "\n";
    SecureZeroMemory(der.data(), der.size());
    return pem;
}

}  // namespace vaelmoor
