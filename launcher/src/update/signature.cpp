/*
 * Turns received manifest bytes into a Manifest only when the signature inside them verifies. The
 * bytes are parsed once into events, which two threads then read: one rebuilds the canonical text
 * without the signature and checks it, the calling one reads the records. The check's outcome is
 * looked at before the records' own, so an error in the records is reported only for a manifest
 * whose signature holds.
 */
#include "update/signature.hpp"

#include <array>
#include <future>

#include "core/ascii.hpp"
#include "core/base64.hpp"
#include "core/ed25519.hpp"
#include "core/json_record.hpp"
#include "core/json_write.hpp"
#include "core/log.hpp"

namespace vaelmoor {
namespace {

std::expected<Ed25519PublicKey, std::string> decode_hex_key(std::string_view hex) {
    // The exact length keeps both reads of the loop in range: the last byte, i = 31, takes digits
    // 62 and 63.
    if (hex.size() != 64)
        return std::unexpected("expected 64 hexadecimal digits, found " + std::to_string(hex.size()) + " characters");
    Ed25519PublicKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hex_digit_value(hex[2 * i]);
        const int low = hex_digit_value(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::unexpected(std::string("not hexadecimal"));
        // The first digit is the high half: "3f" gives 3 and 15, so 3 << 4 | 15 = 63.
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return key;
}

}  // namespace

std::expected<Manifest, std::string> verify_manifest_signature(std::string_view bytes,
                                                               std::string_view public_key_hex) {
    // One reading serves the canonical text and the records.
    auto events = JsonEventStream::parse(bytes);
    if (!events) return std::unexpected("Invalid manifest JSON: " + events.error());

    const JsonEvent* member = events->top_level_member("signature");
    if (!member || member->kind != JsonEvent::Kind::string)
        return std::unexpected(std::string("Manifest is unsigned and signatures are required"));
    const std::string_view signature_text = events->text(*member);

    const auto signature = base64_decode(signature_text, Base64Alphabet::standard, Base64Padding::required);
    if (!signature) return std::unexpected("Invalid signature encoding: " + signature.error());
    if (signature->size() != 64)
        return std::unexpected("Invalid signature format: expected 64 bytes, found " +
                               std::to_string(signature->size()));

    // The canonical text and its check take one core while the records are
    // read on this one; both only read the events.
    auto check = std::async(std::launch::async, [&]() -> std::expected<void, std::string> {
        std::string canonical;
        // Caught here so that a failure becomes an error text; otherwise check.get() would throw
        // it again in the caller.
        try {
            canonical = canonical_json(*events, "signature");
        } catch (const std::exception& failure) {
            return std::unexpected(std::string("Failed to canonicalize: ") + failure.what());
        }
        const auto raw_key = decode_hex_key(public_key_hex);
        if (!raw_key) return std::unexpected("Invalid public key: " + raw_key.error());
        if (const auto problem = ed25519_key_problem(*raw_key))
            return std::unexpected("Invalid public key: " + *problem);
        const auto verified = ed25519_verify(*raw_key, *signature, canonical);
        // Two separate outcomes: no value means the check could not be made, while a value of
        // false means it ran and the signature does not match.
        if (!verified) return std::unexpected("Invalid public key: " + verified.error());
        if (!*verified)
            return std::unexpected(std::string("Manifest signature verification FAILED - possible tampering!"));
        return {};
    });
    auto manifest = read_manifest(*events);
    // Waits for the other thread, which holds references to the events and the signature. Should
    // read_manifest throw, the future's destructor waits instead, before those locals go.
    if (const auto checked = check.get(); !checked) return std::unexpected(checked.error());
    log_stderr("[LAUNCHER] Manifest signature verified OK");

    if (!manifest) return std::unexpected("Failed to parse manifest: " + manifest.error());
    return manifest;
}

}  // namespace vaelmoor
