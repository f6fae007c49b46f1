#pragma once

#include <string>

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"

namespace vaelmoor {

// Thread body of the silent sign-in at start-up: trades the stored refresh
// token for a new session and sends SignedIn. A refused or failed trade
// clears the stored token and sends nothing, so the player starts signed out
// now and at the next start.
void resume_session_from_refresh_token(std::string refresh_token, AuthEventSender sender,
                                       const AccountSettings& account = {});

// Loads the stored refresh token and, when there is one, starts the silent
// sign-in on a job thread of its own with `sender`. True when it started.
bool start_startup_sign_in(const AuthEventSender& sender, const AccountSettings& account = {});

}  // namespace vaelmoor
