#include "core/utf16.hpp"

#include <cstdint>
#include <optional>

namespace vaelmoor {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The well-formed sequence at the start of `text`, if there is one.
std::optional<Decoded> decode_one(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return Decoded{lead, 1};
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
        if (!is_continuation(byte)) return std::nullopt;
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return Decoded{value, length};
}

void append_unit(std::string& out, std::uint16_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

std::string utf8_to_utf16le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    while (!text.empty()) {
        const auto decoded = decode_one(text);
        if (!decoded) {
            append_unit(out, 0xFFFD);
            text.remove_prefix(1);
            continue;
        }
        const char32_t cp = decoded->code_point;
        if (cp < 0x10000) {
            append_unit(out, static_cast<std::uint16_t>(cp));
        } else {
            const char32_t offset = cp - 0x10000;
            append_unit(out, static_cast<std::uint16_t>(0xD800 + (offset >> 10)));
            append_unit(out, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)));
        }
        text.remove_prefix(decoded->length);
    }
    return out;
}

}  // namespace vaelmoor
