#pragma once

#include <string>

#include "account/refresh_token_store.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

// Where the account jobs reach the account service and the identity
// provider, and which credential-store service keeps the refresh token. The
// launcher runs with the built-in values; tests point them elsewhere.
struct AccountSettings {
    std::string api_base = std::string(settings::api_base);
    std::string token_endpoint = std::string(settings::token_endpoint);
    std::string credential_service = std::string(refresh_token_service);
};

}  // namespace vaelmoor
