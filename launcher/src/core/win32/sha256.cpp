// SHA-256 on libgcrypt, which uses the processor's SHA instructions.

#include "core/sha256.hpp"

#include <stdexcept>

#include "core/win32/gcrypt_library.hpp"

namespace vaelmoor {

struct Sha256::Context {
    gcry_md_hd_t handle = nullptr;
    ~Context() {
        if (handle) gcry_md_close(handle);
    }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    ensure_gcrypt_ready();
    if (gcry_md_open(&context_->handle, GCRY_MD_SHA256, 0) != 0) throw std::runtime_error("SHA-256 unavailable");
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) gcry_md_write(context_->handle, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    const unsigned char* result = gcry_md_read(context_->handle, GCRY_MD_SHA256);
    if (result) std::copy(result, result + digest.size(), digest.begin());
    gcry_md_reset(context_->handle);
    return digest;
}

}  // namespace vaelmoor
