#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vaelmoor {

// The length of the longest start of `text` that a JSON string holds as it
// stands: no byte below 0x20, no quotation mark, no backslash, and with
// `ascii_only` no byte of 0x80 or more. Eight bytes at a time, as most texts
// run long without any of these.
inline std::size_t json_plain_run(std::string_view text, bool ascii_only) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto has_zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + at, 8);
        // Bytes below 0x20; high bytes are judged apart below.
        std::uint64_t special = (w - ones * 0x20) & ~w & highs;
        special |= has_zero_byte(w ^ (ones * '"')) | has_zero_byte(w ^ (ones * '\\'));
        if (ascii_only) special |= w & highs;
        if (special) break;
    }
    for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == '"' || c == '\\' || (ascii_only && c >= 0x80)) break;
    }
    return at;
}

}  // namespace vaelmoor
