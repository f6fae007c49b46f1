// Fuzz target: the manifest record reader, the generic reader with the
// canonical writer, and the signature check, with invariants that must hold
// for every input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/json_record.hpp"
#include "core/json_write.hpp"
#include "update/manifest.hpp"
#include "update/signature.hpp"

namespace {

using namespace vaelmoor;

// Some fixed key: with it, inputs reach the signature equation and fail there.
constexpr std::string_view some_key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// The neutral point as key: the signature "AQAA...AA==" (R = neutral point,
// S = 0) holds for every text, so inputs carrying it reach the final reading.
constexpr std::string_view neutral_key = "0100000000000000000000000000000000000000000000000000000000000000";

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto manifest = read_manifest(text);
    if (manifest) {
        const auto again = read_manifest(write_manifest_pretty(*manifest));
        check(again && *again == *manifest, "a written manifest reads back equal");
    }

    // Our own reader and the library's agree on every text, errors included.
    const auto events = JsonEventStream::parse(text);
    const auto reference = JsonEventStream::parse_reference(text);
    check(events.has_value() == reference.has_value(), "both readers take the same texts");
    if (events && reference) check(events->same_events(*reference), "both readers give the same events");
    if (!events && !reference) check(events.error() == reference.error(), "both readers give the same error");

    if (auto value = read_json_value(text)) {
        const std::string canonical = canonical_json(*value);
        const auto reread = read_json_value(canonical);
        check(reread && canonical_json(*reread) == canonical, "the canonical text is a fixed point");
        check(events && canonical_json(*events) == canonical, "the canonical text of the events is the value's");
        if (value->is_object()) {
            value->erase("signature");
            check(canonical_json(*events, "signature") == canonical_json(*value),
                  "the canonical text without a member is the value's without it");
        }
    } else {
        check(!manifest, "a text the generic reader refuses is no manifest");
        check(!events, "a text the generic reader refuses has no events");
    }

    const auto checked = verify_manifest_signature(text, some_key);
    check(!checked || (manifest && *checked == *manifest), "an accepted manifest is the one read from its bytes");
    const auto neutral = verify_manifest_signature(text, neutral_key);
    check(!neutral || (manifest && *neutral == *manifest), "an accepted manifest is the one read from its bytes");
    if (!neutral && neutral.error().starts_with("Failed to parse manifest: "))
        check(!manifest, "a manifest that reads is not refused as one that does not");
    return 0;
}
