#include "core/peer_text.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace vaelmoor {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void replace_all(std::string& text, std::string_view secret) {
    if (secret.empty()) return;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + redacted_mark.size()))
        text.replace(at, secret.size(), redacted_mark);
}

// The escape of a character that must not reach a line as it is, or empty.
std::string escape_of(char32_t c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) return {'\\', 'x', hex_digits[c >> 4], hex_digits[c & 0xF]};
    // C1 controls (NEL among them) and the Unicode line and paragraph
    // separators end a line in some viewers.
    if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
        std::string out = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex_digits[(c >> shift) & 0xF]);
        return out;
    }
    return {};
}

}  // namespace

std::string peer_text(std::string_view text, std::initializer_list<std::string_view> secrets,
                      std::size_t max_characters) {
    // Secrets first, on the bytes as they came, so an escape cannot hide one.
    std::string raw(text);
    for (const std::string_view secret : secrets) replace_all(raw, secret);
    const std::string valid = utf8_lossy(raw);

    std::string out;
    out.reserve(std::min(valid.size(), max_characters * 2));
    std::size_t characters = 0;
    std::string_view rest(valid);
    while (!rest.empty()) {
        if (characters == max_characters) return out + "...";
        // Valid by now, so every sequence decodes.
        const auto sequence = decode_utf8_sequence(rest);
        const std::size_t length = sequence ? sequence->length : 1;
        const std::string escape = sequence ? escape_of(sequence->code_point) : std::string();
        if (escape.empty())
            out.append(rest.substr(0, length));
        else
            out += escape;
        rest.remove_prefix(length);
        ++characters;
    }
    return out;
}

}  // namespace vaelmoor
