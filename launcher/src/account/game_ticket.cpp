#include "account/game_ticket.hpp"

#include "core/json_record.hpp"
#include "core/log.hpp"
#include "core/peer_text.hpp"
#include "net/http_client.hpp"

namespace vaelmoor {

template <>
struct JsonRecord<GameTicketResponse> {
    static constexpr std::string_view name = "GameTicketResponse";
    static inline const auto fields = std::tuple{json_required("ticket", &GameTicketResponse::ticket)};
};

namespace {

constexpr std::string_view game_token_path = "/auth/game-token";
constexpr std::size_t error_body_characters = 180;

// The reason of a refusal: the answer's "detail" when it is a text, else the
// start of the body; never the token that was sent.
std::string refusal(int status, const std::string& body, std::string_view access_token) {
    std::string text = "HTTP " + http_status_text(status);
    if (auto value = read_json_value(body); value && value->is_object()) {
        const auto detail = value->find("detail");
        if (detail != value->end() && detail->is_string())
            return text + ": " +
                   peer_text(detail->get_ref<const std::string&>(), {access_token}, error_body_characters);
    }
    if (body.empty()) return text;
    return text + ": " + peer_text(body, {access_token}, error_body_characters);
}

}  // namespace

std::expected<std::string, std::string> request_game_ticket(std::string_view access_token, std::string_view api_base) {
    auto client = build_http_client();
    if (!client) return std::unexpected(client.error());
    auto request = with_body_text(
        with_json_content_type(with_bearer_token(
            new_request(*client, "POST", std::string(api_base) + std::string(game_token_path)), access_token)),
        "{}");
    auto response = send(std::move(request));
    if (!response) return std::unexpected("Network error: " + response.error());
    if (!response->success()) {
        const std::string body = response->text().value_or("");
        log_stderr("[AUTH] " + std::string(game_token_path) + " HTTP " + http_status_text(response->status) + ": " +
                   peer_text(body, {access_token}));
        return std::unexpected(refusal(response->status, body, access_token));
    }
    auto body = response->text();
    if (!body) return std::unexpected("Bad ticket response: " + body.error());
    auto ticket = read_json_record<GameTicketResponse>(*body);
    if (!ticket) return std::unexpected("Bad ticket response: " + ticket.error());
    return std::move(ticket->ticket);
}

void request_game_ticket_task(std::string access_token, AuthEventSender sender, std::string api_base) {
    auto ticket = request_game_ticket(access_token, api_base);
    if (ticket)
        sender.send(AuthEvent::GameTicket{std::move(*ticket)});
    else
        sender.send(AuthEvent::Error{"Game ticket failed: " + ticket.error()});
}

}  // namespace vaelmoor
