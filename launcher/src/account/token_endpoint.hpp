#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

// The launcher is a public client of the identity provider: this id, no
// secret.
inline constexpr std::string_view oauth_client_id = "ovyx-launcher";

// The identity provider's answer to every grant. The launcher keeps no
// deadline from `expires_in`.
struct TokenResponse {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::uint64_t> expires_in;
    std::optional<std::string> id_token;
};

// The answer's whole body read as a TokenResponse, or the reason it could not
// be: the body's read error or the JSON reader's text. Callers put
// "Bad token response: " before it.
std::expected<TokenResponse, std::string> read_token_response(const HttpResponse& response);

// The refresh-token grant: fresh tokens for a stored refresh token. Blocks
// the calling thread. It stores nothing; keeping the new refresh token is the
// caller's task.
std::expected<TokenResponse, std::string> refresh_access_token(
    std::string_view refresh_token, std::string_view token_endpoint = settings::token_endpoint);

}  // namespace vaelmoor
