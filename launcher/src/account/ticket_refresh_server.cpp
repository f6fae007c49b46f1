#include "account/ticket_refresh_server.hpp"

#include "account/game_ticket.hpp"
#include "account/refresh_token_store.hpp"
#include "account/token_endpoint.hpp"
#include "core/constant_time.hpp"
#include "core/jobs.hpp"
#include "core/json_write.hpp"
#include "core/log.hpp"
#include "core/secure_random.hpp"
#include "core/utf8.hpp"

namespace vaelmoor {
namespace {

constexpr std::size_t secret_bytes = 24;

// The header name in any case; its value byte for byte, compared in a time
// that does not depend on where it differs.
bool authorized(const LoopbackRequest& request, const std::string& expected) {
    bool match = false;
    for (std::string_view value : request.header_values("Authorization")) {
        if (constant_time_equal(value, expected)) match = true;
    }
    return match;
}

// A compact object of one text member. JSON text is UTF-8, so stray bytes
// of an error's cause become U+FFFD.
LoopbackResponse json_answer(int status, std::string_view key, std::string_view value) {
    const nlohmann::json object{{std::string(key), utf8_lossy(value)}};
    return text_response(status, canonical_json(object)).with_header(make_header("Content-Type", "application/json"));
}

// A fresh ticket from the stored refresh token, or the reason there is none.
std::expected<std::string, std::string> fresh_ticket(const AccountSettings& account) {
    const auto refresh_token = load_refresh_token(account.credential_service);
    if (!refresh_token) return std::unexpected(std::string("no refresh token in keyring"));
    log_stderr("[LAUNCHER-IPC] exchanging refresh_token at Authentik");
    auto tokens = refresh_access_token(*refresh_token, account.token_endpoint);
    if (!tokens) return std::unexpected("refresh exchange failed: " + tokens.error());
    log_stderr(std::string("[LAUNCHER-IPC] exchange OK — got new refresh_token: ") +
               (tokens->refresh_token ? "true" : "false"));
    // Saved before answering, so the next request starts from it; a failed
    // save does not change this answer.
    if (tokens->refresh_token) (void)save_refresh_token(*tokens->refresh_token, account.credential_service);
    log_stderr("[LAUNCHER-IPC] minting fresh game ticket");
    return request_game_ticket(tokens->access_token, account.api_base);
}

LoopbackResponse answer(LoopbackRequest& request, const std::string& bearer, const AccountSettings& account) {
    if (!authorized(request, bearer)) return text_response(401, "unauthorized");
    // The head decides before the body is asked for, so a refused request
    // never hears "100 Continue"; a body that cannot be read whole (a
    // malformed chunk, say) refuses the request before any refresh.
    if (request.method() != "POST" || request.target() != "/refresh") return text_response(404, "not found");
    if (!request.read_body()) return text_response(400, "bad request");
    log_stderr("[LAUNCHER-IPC] /refresh request received");
    auto ticket = fresh_ticket(account);
    if (ticket) return json_answer(200, "ticket", *ticket);
    log_stderr("[LAUNCHER-IPC] refresh failed: " + ticket.error());
    return json_answer(500, "error", ticket.error());
}

}  // namespace

std::expected<std::string, std::string> make_refresh_secret() { return secure_random_hex(secret_bytes); }

void run_ticket_refresh_server(LoopbackServer server, std::string secret, const AccountSettings& account) {
    const std::string bearer = "Bearer " + secret;
    while (true) {
        auto request = server.receive();
        if (!request) return;
        LoopbackResponse response = answer(*request, bearer, account);
        respond(std::move(*request), std::move(response));
    }
}

std::optional<TicketRefreshEndpoint> start_ticket_refresh_server(const AccountSettings& account) {
    auto server = start_loopback_server();
    std::optional<std::string> secret;
    if (server) {
        // Without a secret of its own the endpoint cannot be offered at all.
        if (auto drawn = make_refresh_secret()) secret = std::move(*drawn);
    }
    if (!secret) {
        log_stderr("[LAUNCHER] Could not bind local ticket-refresh server; reconnect will be unavailable");
        return std::nullopt;
    }
    const std::uint16_t port = server->port();
    log_stderr("[LAUNCHER-IPC] Ticket server listening on 127.0.0.1:" + std::to_string(port));
    spawn_job([server = std::move(*server), secret = *secret, account]() mutable {
        run_ticket_refresh_server(std::move(server), secret, account);
    });
    return TicketRefreshEndpoint{port, std::move(*secret)};
}

}  // namespace vaelmoor
