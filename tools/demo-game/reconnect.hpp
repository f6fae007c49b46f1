#pragma once

#include <cstdint>
#include <string>

namespace vaelmoor::demo {

// What one reconnect got from the launcher.
struct ReconnectResult {
    bool ok = false;
    std::string ticket;   // the fresh ticket when ok; never shown or logged
    std::string message;  // for the window and the log
};

// POST /refresh on the launcher's endpoint at 127.0.0.1:`port` with the
// secret as bearer token. Blocks until the launcher answers.
ReconnectResult redeem_fresh_ticket(std::uint16_t port, const std::string& secret);

}  // namespace vaelmoor::demo
