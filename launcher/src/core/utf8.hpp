#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaelmoor {

struct Utf8Sequence {
    char32_t code_point;
    std::size_t length;  // bytes, 1 to 4
};

// The well-formed UTF-8 sequence at the start of `text`, or none: a stray
// continuation byte, a cut-off or overlong sequence, a surrogate or a value
// past U+10FFFF. `text` must not be empty.
std::optional<Utf8Sequence> decode_utf8_sequence(std::string_view text);

// `bytes` with every byte that does not belong to a valid UTF-8 sequence
// replaced by U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// The path as UTF-8 text; what cannot be represented (bytes that are not
// UTF-8 on POSIX, lone surrogates on Windows) becomes U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

// The first `count` characters of `text` (valid UTF-8), never cut inside a
// character; the whole text when it is shorter.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace vaelmoor
