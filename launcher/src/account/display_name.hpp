#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vaelmoor/settings.hpp"

namespace vaelmoor {

// The name shown after "Signed in as" when the account service could not
// give one.
inline constexpr std::string_view fallback_display_name = "Adventurer";

// A name from a JSON Web Token's claims: the first non-empty text of
// "preferred_username", "name", "nickname" and "email". The signature is not
// checked; the claims only choose a name to show.
std::optional<std::string> display_name_from_claims(std::string_view token);

// The claims of the identity token, then those of the access token, then the
// fallback name.
std::string display_name_from_tokens(std::string_view access_token, const std::optional<std::string>& id_token);

// The account service's answer to "/auth/me/characters"; only the name is read.
struct CharactersResponse {
    std::optional<std::string> display_name;
};

std::expected<CharactersResponse, std::string> parse_characters_response(std::string_view body);

// The player's name for the main screen, asked of the account service with
// the access token; when that fails in any way, from the tokens' claims. Never
// empty, never an error. Blocks the calling thread.
std::string fetch_display_name(std::string_view access_token, const std::optional<std::string>& id_token,
                               std::string_view api_base = settings::api_base);

}  // namespace vaelmoor
