#pragma once

#include <string>

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"

namespace vaelmoor {

// Thread body of a sign-in with e-mail and password: posts them to the
// account service and sends exactly one event, SignedIn or Error. The refresh
// token of a success is stored before the display name is looked up.
void password_login(AuthEventSender sender, std::string email, std::string password,
                    const AccountSettings& account = {});

}  // namespace vaelmoor
