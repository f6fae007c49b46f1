/*
 * Converts UTF-8 to UTF-16LE by decoding one sequence at a time and writing each unit low byte
 * first, whatever the machine's byte order.
 */
#include "core/utf16.hpp"

#include <cstdint>

#include "core/utf8.hpp"

namespace vaelmoor {
namespace {

void append_unit(std::string& out, std::uint16_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

std::string utf8_to_utf16le(std::string_view text) {
    std::string out;
    // Two bytes out per byte in is the upper bound, reached by ASCII and by replaced bytes.
    out.reserve(text.size() * 2);
    while (!text.empty()) {
        const auto decoded = decode_utf8_sequence(text);
        if (!decoded) {
            append_unit(out, 0xFFFD);
            text.remove_prefix(1);
            continue;
        }
        const char32_t cp = decoded->code_point;
        if (cp < 0x10000) {
            append_unit(out, static_cast<std::uint16_t>(cp));
        } else {
            // U+1F600 has offset 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D
            // DE00.
            const char32_t offset = cp - 0x10000;
            append_unit(out, static_cast<std::uint16_t>(0xD800 + (offset >> 10)));
            append_unit(out, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)));
        }
        text.remove_prefix(decoded->length);
    }
    return out;
}

}  // namespace vaelmoor
