#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vaelmoor {

// `bytes` as valid UTF-8: every maximal run of bytes that does not begin a
// valid sequence becomes one U+FFFD, as the usual lossy conversions do.
std::string utf8_lossy(std::string_view bytes);

// The first `count` characters of `text` (valid UTF-8), never cut inside a
// character; the whole text when it is shorter.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace vaelmoor
