#pragma once

// The endpoint on 127.0.0.1 through which the running game client asks for a
// fresh ticket: POST "/refresh" with the launcher's secret as bearer token.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "account/account_settings.hpp"
#include "net/loopback_server.hpp"

namespace vaelmoor {

// 24 bytes from the secure random source as 48 lower-case hex digits. Never
// logged; it goes only to this server and the client's command line.
std::expected<std::string, std::string> make_refresh_secret();

struct TicketRefreshEndpoint {
    std::uint16_t port;
    std::string secret;
};

// Binds the server, draws its secret, logs the port and starts its thread.
// None, after a log line, when it cannot be bound: the game client then
// runs without a way to refresh its ticket.
std::optional<TicketRefreshEndpoint> start_ticket_refresh_server(const AccountSettings& account = {});

// Thread body: answers one request at a time, in arrival order, for as long
// as the server serves. Each fresh ticket comes from the stored refresh
// token, which is replaced when the identity provider rotates it.
void run_ticket_refresh_server(LoopbackServer server, std::string secret, const AccountSettings& account = {});

}  // namespace vaelmoor
