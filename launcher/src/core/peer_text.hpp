#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vaelmoor {

// What stands in a peer's text where one of our own secrets was.
inline constexpr std::string_view redacted_mark = "[redacted]";

// The usual cut of a peer's text in a log line.
inline constexpr std::size_t peer_text_log_characters = 1000;

// Text a peer sent (an answer's body, a server's message, a path or a name
// it chose), made fit for a log line, an error text or the screen: each of
// `secrets` (what we sent in that exchange: tokens, codes, passwords) becomes
// `redacted_mark`, bytes that are not UTF-8 become U+FFFD, control and line
// separator characters become escapes such as "\n" and "\x1b" so that one
// line stays one line, and the result is cut after `max_characters`
// characters with "..." added. Empty secrets are ignored.
std::string peer_text(std::string_view text, std::initializer_list<std::string_view> secrets = {},
                      std::size_t max_characters = peer_text_log_characters);

}  // namespace vaelmoor
