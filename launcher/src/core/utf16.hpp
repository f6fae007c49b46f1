#pragma once

#include <string>
#include <string_view>

namespace vaelmoor {

// The UTF-8 `text` as UTF-16LE bytes, without a byte-order mark. Every byte
// that does not begin a well-formed UTF-8 sequence (stray continuation bytes,
// cut-off or overlong sequences, surrogates, values above U+10FFFF) becomes
// one U+FFFD, and decoding goes on with the next byte.
std::string utf8_to_utf16le(std::string_view text);

}  // namespace vaelmoor
