#include "account/token_endpoint.hpp"

#include "core/json_record.hpp"

namespace vaelmoor {

template <>
struct JsonRecord<TokenResponse> {
    static constexpr std::string_view name = "TokenResponse";
    static inline const auto fields = std::tuple{
        json_required("access_token", &TokenResponse::access_token),
        json_optional("refresh_token", &TokenResponse::refresh_token),
        json_optional("expires_in", &TokenResponse::expires_in),
        json_optional("id_token", &TokenResponse::id_token),
    };
};

std::expected<TokenResponse, std::string> read_token_response(const HttpResponse& response) {
    auto body = response.text();
    if (!body) return std::unexpected(body.error());
    return read_json_record<TokenResponse>(*body);
}

std::expected<TokenResponse, std::string> refresh_access_token(std::string_view refresh_token,
                                                               std::string_view token_endpoint) {
    auto client = build_http_client();
    if (!client) return std::unexpected(client.error());
    auto request =
        with_form_body(new_request(*client, "POST", token_endpoint), {{"grant_type", "refresh_token"},
                                                                      {"client_id", std::string(oauth_client_id)},
                                                                      {"refresh_token", std::string(refresh_token)}});
    // A refusal's body is left unread and unlogged.
    auto response = send(std::move(request), {.read_refused = false});
    if (!response) return std::unexpected("Network error: " + response.error());
    if (!response->success()) return std::unexpected("Refresh failed: HTTP " + http_status_text(response->status));
    auto tokens = read_token_response(*response);
    if (!tokens) return std::unexpected("Bad token response: " + tokens.error());
    return tokens;
}

}  // namespace vaelmoor
