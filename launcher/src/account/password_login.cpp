#include "account/password_login.hpp"

#include "account/session.hpp"
#include "account/token_endpoint.hpp"
#include "core/json_write.hpp"
#include "core/log.hpp"
#include "core/peer_text.hpp"
#include "net/http_client.hpp"

namespace vaelmoor {
namespace {

constexpr std::string_view login_path = "/auth/launcher-login";

AuthEvent login(const std::string& email, const std::string& password, const AccountSettings& account) {
    auto client = build_http_client();
    if (!client) return AuthEvent::Error{client.error()};
    auto request =
        with_body_text(with_json_content_type(new_request(*client, "POST", account.api_base + std::string(login_path))),
                       canonical_json({{"email", email}, {"password", password}}));
    auto response = send(std::move(request));
    if (!response) return AuthEvent::Error{"Network error: " + response.error()};
    if (!response->success()) {
        // The player sees one text whatever the cause; the log keeps the cause.
        log_stderr("[AUTH] " + std::string(login_path) + " HTTP " + http_status_text(response->status) + ": " +
                   peer_text(response->text().value_or(""), {password}));
        return AuthEvent::Error{"Invalid credentials, or use Discord button below"};
    }
    auto tokens = read_token_response(*response);
    if (!tokens) return AuthEvent::Error{"Bad token response: " + tokens.error()};
    return session_from_tokens(std::move(*tokens), account);
}

}  // namespace

void password_login(AuthEventSender sender, std::string email, std::string password, const AccountSettings& account) {
    sender.send(login(email, password, account));
}

}  // namespace vaelmoor
