#include "account/startup_sign_in.hpp"

#include "account/session.hpp"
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
    sender.send(session_from_tokens(std::move(*tokens), account));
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
