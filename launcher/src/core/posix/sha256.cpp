// SHA-256 on OpenSSL's EVP interface.

#include "core/sha256.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace vaelmoor {

struct Sha256::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

namespace {
// Serves both the constructor and finish; a context that could not be allocated arrives here as
// null and ends in the same exception.
void start(EVP_MD_CTX* ctx) {
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 unavailable");
}
}  // namespace

Sha256::Sha256() : context_(std::make_unique<Context>()) { start(context_->ctx); }
// The destructor and moves are defaulted here because unique_ptr needs the complete Context to
// delete it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->ctx, digest.data(), &length);
    // A finalised context takes no more data until it is initialised again.
    start(context_->ctx);
    return digest;
}

}  // namespace vaelmoor
