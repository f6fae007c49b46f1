#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "update/manifest.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

// Accepts a received "manifest.json" only when its "signature" member (the
// standard, exactly padded base64 of a 64-byte Ed25519 signature) verifies
// under `public_key_hex` (64 hexadecimal digits) over the canonical text of
// the manifest without that member (canonical_json, core/json_write.hpp).
// Then reads the received bytes themselves into the Manifest. Logs
// "[LAUNCHER] Manifest signature verified OK" when the signature holds;
// every failure is one error text and nothing else.
std::expected<Manifest, std::string> verify_manifest_signature(
    std::string_view bytes, std::string_view public_key_hex = settings::release_pubkey);

}  // namespace vaelmoor
