/*
 * Decodes and repairs UTF-8 on top of one strict decoder for a single sequence. The lossy
 * conversion walks its input with that decoder, and path conversion passes the platform's path
 * text through it. Cutting a prefix skips the decoder and relies on valid input.
 */
#include "core/utf8.hpp"

#include "platform/files.hpp"

namespace vaelmoor {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

// The lead byte gives the length and the first bits, and each continuation byte adds six more: E2
// 82 AC becomes U+20AC.
std::optional<Utf8Sequence> decode_utf8_sequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return Utf8Sequence{lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return Utf8Sequence{value, length};
}

std::string path_to_utf8(const std::filesystem::path& path) { return utf8_lossy(platform::path_text(path)); }

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto sequence = decode_utf8_sequence(bytes);
        // A bad sequence costs just its first byte, so a valid character right after it is still
        // found.
        const std::size_t n = sequence ? sequence->length : 1;
        if (sequence)
            out.append(bytes.substr(0, n));
        else
            out += replacement;
        bytes.remove_prefix(n);
    }
    return out;
}

// Steps over one lead byte and then its continuation bytes per character, so the cut falls on a
// character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < count; ++chars) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

}  // namespace vaelmoor
