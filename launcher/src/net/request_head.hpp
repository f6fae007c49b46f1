#pragma once

// Reading an HTTP/1.1 request head as the loopback listener receives it:
// the method and target exactly as sent, and every header value byte for
// byte (only the white space around it dropped). Nothing is decoded.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_header.hpp"

namespace vaelmoor {

inline constexpr std::size_t max_request_head_bytes = 16 * 1024;
inline constexpr std::size_t max_request_header_fields = 100;

struct RequestHead {
    std::string method;
    std::string target;
    int minor_version = 1;  // HTTP/1.0 or HTTP/1.1
    HttpHeaders headers;
};

struct BodyFraming {
    enum class Kind { none, length, chunked };
    Kind kind = Kind::none;
    std::uint64_t length = 0;
};

// Where the head in `bytes` ends, just past its empty line; none while it
// is incomplete. Empty lines before the request line belong to the head.
std::optional<std::size_t> find_request_head_end(std::string_view bytes);

// The head, or the status to refuse it with: 400 for a malformed one, 431
// for too many fields, 505 for an HTTP version other than 1.0 and 1.1.
std::expected<RequestHead, int> parse_request_head(std::string_view head);

// How the body is delimited; 400 for lengths that disagree or a length with
// a transfer coding, 501 for a transfer coding other than "chunked".
std::expected<BodyFraming, int> request_body_framing(const HttpHeaders& headers);

// Whether the connection may carry another request after this one.
bool request_keeps_alive(const RequestHead& head);

}  // namespace vaelmoor
