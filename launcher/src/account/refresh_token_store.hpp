#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credential_store.hpp"

namespace vaelmoor {

// The one secret kept between runs: the identity provider's latest refresh
// token, in the credential store under this service and user name. Every
// operation logs one "[KEYRING]" line; a line shows the token's length, never
// the token. The service is a parameter only so that tests can keep their
// entries apart; the launcher always uses the default.
inline constexpr std::string_view refresh_token_service = "ovyx-launcher";
inline constexpr std::string_view refresh_token_user = "refresh_token";

using RefreshTokenEntry = platform::CredentialEntry;

// Made afresh for every operation; nothing is cached between them.
std::expected<RefreshTokenEntry, std::string> open_refresh_token_entry(
    std::string_view service = refresh_token_service);

// None for a missing entry and for a store that cannot be read alike: either
// way the player starts signed out.
std::optional<std::string> load_refresh_token(std::string_view service = refresh_token_service);

// Creates or replaces the entry. Callers go on either way.
std::expected<void, std::string> save_refresh_token(std::string_view token,
                                                    std::string_view service = refresh_token_service);

void clear_refresh_token(std::string_view service = refresh_token_service);

}  // namespace vaelmoor
