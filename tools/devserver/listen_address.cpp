/*
 * Checks a listen address in three steps: split at the last colon, read the port, then accept the
 * host only when inet_pton reads it as a loopback address. Each failed step returns a message that
 * quotes the text it turned down.
 */
#include "listen_address.hpp"

#include <arpa/inet.h>

#include <charconv>

namespace vaelmoor::devserver {

std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text) {
    // The last colon ends the host, so "[::1]:8787" splits into "[::1]" and "8787".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::unexpected("expected HOST:PORT, got \"" + std::string(text) + "\"");
    std::string host(text.substr(0, colon));
    const std::string_view port_text = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

    unsigned port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first non-digit, so only the end check turns down "80x".
    if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() || port > 65535)
        return std::unexpected("bad port \"" + std::string(port_text) + "\"");

    if (host == "localhost") host = "127.0.0.1";
    in_addr v4{};
    in6_addr v6{};
    bool loopback = false;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        loopback = (ntohl(v4.s_addr) >> 24) == 127;
    else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        loopback = IN6_IS_ADDR_LOOPBACK(&v6);
    if (!loopback) return std::unexpected("refusing to listen on \"" + host + "\": not a loopback address");
    return ListenAddress{host, static_cast<std::uint16_t>(port)};
}

}  // namespace vaelmoor::devserver
