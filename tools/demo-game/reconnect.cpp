#include "reconnect.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace vaelmoor::demo {

ReconnectResult redeem_fresh_ticket(std::uint16_t port, const std::string& secret) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    // The launcher refreshes at the identity provider and asks for a ticket
    // before it answers: up to two account calls of 30 seconds.
    client.set_read_timeout(70);
    const auto answer = client.Post("/refresh", {{"Authorization", "Bearer " + secret}}, "", "application/json");
    if (!answer) return {false, "", "Could not reach the launcher: " + httplib::to_string(answer.error())};
    const auto body = nlohmann::json::parse(answer->body, nullptr, false);
    if (answer->status == 200 && body.is_object() && body.contains("ticket") && body["ticket"].is_string()) {
        std::string ticket = body["ticket"];
        const std::string message = "Fresh ticket received (" + std::to_string(ticket.size()) + " characters)";
        return {true, std::move(ticket), message};
    }
    std::string reason = answer->body;
    if (body.is_object() && body.contains("error") && body["error"].is_string()) reason = body["error"];
    return {false, "", "Refresh failed: HTTP " + std::to_string(answer->status) + ": " + reason};
}

}  // namespace vaelmoor::demo
