#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace vaelmoor
