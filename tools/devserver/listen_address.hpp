#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vaelmoor::devserver {

struct ListenAddress {
    std::string host;  // a numeric loopback address
    std::uint16_t port = 0;
};

// "HOST:PORT" or "[IPv6]:PORT". Only loopback addresses are taken (127.0.0.0/8,
// ::1 and "localhost"): the backend holds test accounts and hands out tokens,
// and must never be reachable from another machine.
std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text);

}  // namespace vaelmoor::devserver
