#include "account/startup_sign_in.hpp"

#include "account/display_name.hpp"
#include "account/token_endpoint.hpp"
#include "core/jobs.hpp"

namespace vaelmoor {

void resume_session_from_refresh_token(std::string refresh_token, AuthEventSender sender,
                                       const AccountSettings& account) {
    auto tokens = refresh_access_token(refresh_token, account.token_endpoint);
    if (!tokens) {
        // Whatever the cause, the stored token is not tried again.
        clear_refresh_token(account.credential_service);
        return;
    }
    // The provider may rotate the token; the entry always holds the latest.
    if (tokens->refresh_token) (void)save_refresh_token(*tokens->refresh_token, account.credential_service);
    std::string name = fetch_display_name(tokens->access_token, tokens->id_token, account.api_base);
    sender.send(
        AuthEvent::SignedIn{std::move(name), std::move(tokens->access_token), std::move(tokens->refresh_token)});
}

bool start_startup_sign_in(const AuthEventSender& sender, const AccountSettings& account) {
    auto token = load_refresh_token(account.credential_service);
    if (!token) return false;
    spawn_job([token = std::move(*token), sender, account]() mutable {
        resume_session_from_refresh_token(std::move(token), std::move(sender), account);
    });
    return true;
}

}  // namespace vaelmoor
