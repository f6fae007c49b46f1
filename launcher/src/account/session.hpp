#pragma once

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"
#include "account/token_endpoint.hpp"

namespace vaelmoor {

// What every sign-in does with a grant's tokens: keeps a new refresh token
// (a failed save does not stop the sign-in), then finds the display name,
// which may wait for its time-out, and makes the SignedIn event.
AuthEvent::SignedIn session_from_tokens(TokenResponse tokens, const AccountSettings& account);

}  // namespace vaelmoor
