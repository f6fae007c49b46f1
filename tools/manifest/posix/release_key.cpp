// Release keys on OpenSSL.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/base64.hpp"
#include "release_signing.hpp"

namespace vaelmoor {
namespace {

// Reports the oldest error in the thread's OpenSSL queue, or "unknown error" when the queue is
// empty. The rest is cleared, so a later failure does not report a leftover of this one.
std::string openssl_error(std::string_view what) {
    char text[256] = "unknown error";
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return std::string(what) + ": " + text;
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

}  // namespace

struct ReleaseKey::Key {
    EVP_PKEY* pkey;
};

// Key has no destructor of its own, so the OpenSSL key must be released here, before the struct
// holding its pointer goes.
void ReleaseKey::Free::operator()(Key* key) const {
    EVP_PKEY_free(key->pkey);
    delete key;
}

std::expected<ReleaseKey, std::string> ReleaseKey::generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) return std::unexpected(openssl_error("cannot generate an Ed25519 key"));
    return ReleaseKey(new Key{key});
}

std::expected<ReleaseKey, std::string> ReleaseKey::load(const std::filesystem::path& pem_file) {
    std::ifstream in(pem_file, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + pem_file.string() + ": " + std::strerror(errno));
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The BIO reads straight from pem's bytes without copying them, so pem must outlive it;
    // declared first, it is destroyed last.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key) return std::unexpected(openssl_error("cannot load the private key " + pem_file.string()));
    // No ReleaseKey owns the key yet, so this exit has to free it by hand.
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return std::unexpected(pem_file.string() + " is not an Ed25519 key");
    }
    return ReleaseKey(new Key{key});
}

std::string ReleaseKey::public_key_hex() const {
    std::array<unsigned char, 32> raw{};
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_->pkey, raw.data(), &length);
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    // High four bits first: byte 0x3a gives "3a", and the 32 bytes make 64 digits.
    for (const unsigned char byte : raw) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

std::expected<std::string, std::string> ReleaseKey::sign(std::string_view message) const {
    std::array<std::uint8_t, 64> signature{};
    std::size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the whole message goes in with a
    // single call instead of updates.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
                    EVP_DigestSign(ctx, signature.data(), &length,
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    // Runs on success and failure alike; OpenSSL accepts null here.
    EVP_MD_CTX_free(ctx);
    if (!ok) return std::unexpected(openssl_error("Ed25519 signing failed"));
    return base64_encode(std::span<const std::uint8_t>(signature.data(), length));
}

std::expected<std::string, std::string> ReleaseKey::private_pem() const {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the PEM comes out unencrypted, so whoever takes the text must
    // guard it.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_->pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::unexpected(openssl_error("cannot encode the private key"));
    char* pem_data = nullptr;
    const long pem_size = BIO_get_mem_data(bio.get(), &pem_data);
    // pem_data points into the BIO's own buffer, so the text is copied before bio goes out of
    // scope.
    return std::string(pem_data, static_cast<std::size_t>(pem_size));
}

}  // namespace vaelmoor
