/*
 * Converts bytes to base64 text and back, in the standard or the URL alphabet, with padding either
 * written and demanded or left out altogether. Encoding and decoding take their characters from
 * the same two strings, the decoder through a reverse table built from them. Decoding is strict:
 * wrong padding, an impossible length, a foreign character or stray trailing bits each give an
 * error text instead of bytes.
 */
#include "core/base64.hpp"

#include <array>

namespace vaelmoor {
namespace {

constexpr std::string_view standard_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view url_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string_view chars_of(Base64Alphabet alphabet) {
    return alphabet == Base64Alphabet::standard ? standard_chars : url_chars;
}

std::array<int, 256> decode_table(Base64Alphabet alphabet) {
    std::array<int, 256> table{};
    // Every byte outside the alphabet keeps -1, which the decoder takes as invalid.
    table.fill(-1);
    const auto chars = chars_of(alphabet);
    for (std::size_t i = 0; i < chars.size(); ++i) table[static_cast<unsigned char>(chars[i])] = static_cast<int>(i);
    return table;
}

std::string invalid_byte(unsigned char byte, std::size_t offset) {
    return "Invalid byte " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet, Base64Padding padding) {
    const auto chars = chars_of(alphabet);
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(chars[(v >> 18) & 63]);
        out.push_back(chars[(v >> 12) & 63]);
        out.push_back(chars[(v >> 6) & 63]);
        out.push_back(chars[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits. One byte 77 yields the values 19 and 16, so "TQ",
        // then "==" when padding is required.
        std::uint32_t v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        out.push_back(chars[(v >> 18) & 63]);
        out.push_back(chars[(v >> 12) & 63]);
        if (rest == 2) out.push_back(chars[(v >> 6) & 63]);
        if (padding == Base64Padding::required) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                                    Base64Padding padding) {
    static const auto standard_table = decode_table(Base64Alphabet::standard);
    static const auto url_table = decode_table(Base64Alphabet::url_safe);
    const auto& table = alphabet == Base64Alphabet::standard ? standard_table : url_table;

    std::size_t data_length = text.size();
    if (padding == Base64Padding::required) {
        // At most two '=' are stripped, so in "A===" one stays in the data and fails as an invalid
        // byte. Without required padding none is stripped, and any '=' fails that way.
        if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid padding"));
        while (data_length > 0 && text.size() - data_length < 2 && text[data_length - 1] == '=') --data_length;
    }
    // A single leftover character carries six bits, too few for a byte.
    if (data_length % 4 == 1) return std::unexpected(std::string("Invalid input length"));
    const std::size_t expected_padding = (4 - data_length % 4) % 4;
    if (padding == Base64Padding::required && text.size() - data_length != expected_padding)
        return std::unexpected(std::string("Invalid padding"));

    std::vector<std::uint8_t> out;
    out.reserve(data_length / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int value = table[byte];
        if (value < 0) return std::unexpected(invalid_byte(byte, i));
        // Old bits are never masked off; they drop out of the top of the unsigned value, and only
        // the lowest `bits` are still pending. For "TQ", 19 and 16 make 1232 with 12 bits, and
        // 1232 >> 4 gives back 77.
        acc = (acc << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // Bits left over from the last character must be zero, or two texts
    // would decode to the same bytes.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        // "TR==" ends up here: its value 1233 leaves 1 in the low four bits, where "TQ==" leaves
        // 0.
        const auto last = static_cast<unsigned char>(text[data_length - 1]);
        return std::unexpected("Invalid last symbol " + std::to_string(last) + ", offset " +
                               std::to_string(data_length - 1) + ".");
    }
    return out;
}

}  // namespace vaelmoor
