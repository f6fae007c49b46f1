#pragma once

// The one-time game ticket the client is started with, asked of the account
// service with the player's access token.

#include <expected>
#include <string>
#include <string_view>

#include "account/auth_event.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

struct GameTicketResponse {
    std::string ticket;  // opaque, passed on unchanged
};

// The ticket, or the reason there is none: the client's own text, "Network
// error: " and the transport's text, "HTTP " and the status (with the
// answer's detail or the start of its body), or "Bad ticket response: " and
// the reader's text. Blocks the calling thread.
std::expected<std::string, std::string> request_game_ticket(std::string_view access_token,
                                                            std::string_view api_base = settings::api_base);

// Thread body of the Play button's request: sends exactly one event,
// GameTicket or Error ("Game ticket failed: " and the reason).
void request_game_ticket_task(std::string access_token, AuthEventSender sender,
                              std::string api_base = std::string(settings::api_base));

}  // namespace vaelmoor
