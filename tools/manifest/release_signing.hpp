#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vaelmoor {

// An Ed25519 release key pair: the private half signs manifests, the public
// half (64 hex digits) is what launchers are built with.
class ReleaseKey {
public:
    static std::expected<ReleaseKey, std::string> generate();
    // A PKCS#8 PEM private key ("release.key").
    static std::expected<ReleaseKey, std::string> load(const std::filesystem::path& pem_file);

    // The raw 32-byte public key as 64 lower-case hexadecimal digits.
    std::string public_key_hex() const;
    // The standard base64 (padded) of the 64-byte signature of `message`.
    std::expected<std::string, std::string> sign(std::string_view message) const;
    // Writes `dir`/release.key (PKCS#8 PEM, owner read/write only) and
    // `dir`/release.pub (the public hex and a line end). Never replaces an
    // existing release.key.
    std::expected<void, std::string> write_pair(const std::filesystem::path& dir) const;

private:
    // The crypto library's key: OpenSSL's on Linux, libgcrypt's on Windows
    // (release_key_<platform>.cpp).
    struct Key;
    struct Free {
        void operator()(Key* key) const;
    };
    explicit ReleaseKey(Key* key) : key_(key) {}
    // The PKCS#8 PEM text of the private key.
    std::expected<std::string, std::string> private_pem() const;
    std::unique_ptr<Key, Free> key_;
};

// The signature of a manifest text: over the canonical text of its JSON
// value without any "signature" member.
std::expected<std::string, std::string> manifest_signature(std::string_view manifest_text, const ReleaseKey& key);

// The manifest with its "signature" member set (replacing any earlier one),
// as pretty JSON.
std::expected<std::string, std::string> sign_manifest(std::string_view manifest_text, const ReleaseKey& key);

}  // namespace vaelmoor
