#pragma once

// Browser sign-in: the authorization-code flow for a public client with PKCE
// (S256) and a one-shot loopback redirect on 127.0.0.1.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"
#include "net/loopback_server.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

inline constexpr std::string_view sign_in_scope = "openid profile email offline_access";

// 64 characters, each drawn uniformly from the 66 unreserved characters.
std::expected<std::string, std::string> make_code_verifier();
// SHA-256 of the verifier in base64url without padding: 43 characters.
std::string code_challenge(std::string_view verifier);
// 24 lower-case letters.
std::expected<std::string, std::string> make_state();

// "http://127.0.0.1:<port>/callback".
std::string loopback_redirect_uri(std::uint16_t port);

// The authorization endpoint followed by the request's query, its values
// form-encoded.
std::string authorization_url(std::string_view endpoint, std::string_view redirect_uri, std::string_view challenge,
                              std::string_view state);

// What the redirect carried. A later piece of the same name replaces an
// earlier one; every other name, an OAuth error among them, is ignored.
struct CallbackParams {
    std::optional<std::string> code;
    std::optional<std::string> state;
};
CallbackParams parse_callback_target(std::string_view target);

// The page the browser tab shows once the redirect has arrived.
inline constexpr std::string_view sign_in_done_page =
    "<html><body style='font-family:sans-serif;text-align:center;padding:48px;'>"
    "<h2>You can close this tab.</h2></body></html>";

struct BrowserSignInOptions {
    std::string authorize_endpoint{settings::authorize_endpoint};
    // From opening the browser to giving up on the redirect.
    std::chrono::milliseconds deadline = std::chrono::seconds(120);
};

// The redirect's result, ready for the code exchange.
struct BrowserRedirect {
    std::string code;
    std::string redirect_uri;
    std::string code_verifier;
};

// Opens the authorization page in the browser and waits on `server` for the
// redirect, which is answered with the done page whatever it holds; the
// error is the player's message.
std::expected<BrowserRedirect, std::string> await_browser_redirect(LoopbackServer& server,
                                                                   const BrowserSignInOptions& options = {});

// Thread body of the browser sign-in: binds its own listener, waits for the
// redirect, exchanges the code and sends exactly one event, SignedIn or
// Error. The listener is dropped only after the event has gone.
void browser_sign_in(AuthEventSender sender, const BrowserSignInOptions& options = {},
                     const AccountSettings& account = {});

}  // namespace vaelmoor
