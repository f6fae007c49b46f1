#include "account/session.hpp"

#include "account/display_name.hpp"
#include "account/refresh_token_store.hpp"

namespace vaelmoor {

AuthEvent::SignedIn session_from_tokens(TokenResponse tokens, const AccountSettings& account) {
    if (tokens.refresh_token) (void)save_refresh_token(*tokens.refresh_token, account.credential_service);
    std::string name = fetch_display_name(tokens.access_token, tokens.id_token, account.api_base);
    return {std::move(name), std::move(tokens.access_token), std::move(tokens.refresh_token)};
}

}  // namespace vaelmoor
