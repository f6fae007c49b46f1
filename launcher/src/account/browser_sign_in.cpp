/*
 * Takes a player through one browser sign-in and ends with a single event. browser_sign_in starts
 * the loopback server, await_browser_redirect sends the browser out and gets the code back, and
 * exchange_code trades that code for tokens and a session. The challenge and the state go out in
 * the URL, while the verifier is held back until the exchange. Failures come up as text and are
 * sent as AuthEvent::Error.
 */
#include "account/browser_sign_in.hpp"

#include "account/session.hpp"
#include "account/token_endpoint.hpp"
#include "core/ascii.hpp"
#include "core/base64.hpp"
#include "core/secure_random.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "net/http_client.hpp"
#include "net/loopback_server.hpp"
#include "platform/browser.hpp"

namespace vaelmoor {
namespace {

constexpr std::string_view verifier_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// One receive call waits at most this long, so the deadline is looked at about every two seconds.
constexpr std::chrono::milliseconds redirect_wait_slice = std::chrono::seconds(2);

// "+" is a space and "%XY" a byte; a "%" without two hex digits stays.
std::string form_decode(std::string_view value) {
    // Bytes are gathered first and read as UTF-8 only at the end, since one character can span
    // several escapes: "%C3%A9" is two bytes but one letter.
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            bytes.push_back(' ');
        } else if (value[i] == '%' && i + 2 < value.size() && hex_digit_value(value[i + 1]) >= 0 &&
                   hex_digit_value(value[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the byte for "/". The bounds test needs both digits,
            // so a value ending in "%2" keeps that text.
            bytes.push_back(static_cast<char>(hex_digit_value(value[i + 1]) * 16 + hex_digit_value(value[i + 2])));
            i += 2;
        } else {
            bytes.push_back(value[i]);
        }
    }
    return utf8_lossy(bytes);
}

}  // namespace

std::string authorization_url(std::string_view endpoint, std::string_view redirect_uri, std::string_view challenge,
                              std::string_view state) {
    // The challenge, the state and the fixed values are all left as they
    // stand by the encoding; only the redirect address and the scope change.
    return std::string(endpoint) + "?" +
           form_urlencode({{"response_type", "code"},
                           {"client_id", std::string(oauth_client_id)},
                           {"redirect_uri", std::string(redirect_uri)},
                           {"scope", std::string(sign_in_scope)},
                           {"code_challenge", std::string(challenge)},
                           {"code_challenge_method", "S256"},
                           {"state", std::string(state)}});
}

std::expected<std::string, std::string> make_code_verifier() { return secure_random_text(verifier_alphabet, 64); }

std::string code_challenge(std::string_view verifier) {
    const Sha256Digest digest = sha256(verifier);
    // 32 digest bytes are 256 bits: 42 full groups of six and four bits over, hence 43 characters.
    return base64_encode(digest, Base64Alphabet::url_safe, Base64Padding::none);
}

std::expected<std::string, std::string> make_state() { return secure_random_text("abcdefghijklmnopqrstuvwxyz", 24); }

std::string loopback_redirect_uri(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

CallbackParams parse_callback_target(std::string_view target) {
    CallbackParams params;
    const std::size_t start = target.find('?');
    if (start == std::string_view::npos) return params;
    std::string_view query = target.substr(start + 1);
    // A second "?" ends the query: "/callback?code=a&state=b?x" is read as "code=a&state=b".
    query = query.substr(0, query.find('?'));
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const std::size_t eq = piece.find('=');
        // Without "=" the whole piece is the name and the value is empty, so a bare "code" sets an
        // empty code, which differs from none.
        const std::string_view name = piece.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        if (name == "state")
            params.state = form_decode(value);
        else if (name == "code")
            params.code = form_decode(value);
        // Leaving on the last piece matters: amp is npos there, npos + 1 wraps to 0, and the loop
        // would read the same piece for ever.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

std::expected<BrowserRedirect, std::string> await_browser_redirect(LoopbackServer& server,
                                                                   const BrowserSignInOptions& options) {
    const std::string redirect_uri = loopback_redirect_uri(server.port());

    auto verifier = make_code_verifier();
    if (!verifier) return std::unexpected(verifier.error());
    auto state = make_state();
    if (!state) return std::unexpected(state.error());
    const std::string url =
        authorization_url(options.authorize_endpoint, redirect_uri, code_challenge(*verifier), *state);

    if (auto opened = platform::open_in_browser(url); !opened)
        return std::unexpected("Could not open browser: " + opened.error());
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;

    std::optional<LoopbackRequest> request;
    while (!request) {
        auto received = server.receive_with_timeout(redirect_wait_slice);
        if (!received) return std::unexpected(received.error());
        request = std::move(*received);
        // Only a slice that brought no request is held against the deadline, so one arriving late
        // in the last slice is still taken. With the default 120 seconds, giving up can come about
        // one slice later, near 122.
        if (!request && std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(std::string("Browser sign-in timed out"));
    }

    // Whatever the request holds, the tab is done with.
    const std::string target = request->target();
    // respond takes the request by move, which is why the target is copied out first. Answering
    // before the checks gives the tab its page even when the sign-in then fails.
    respond(std::move(*request), text_response(200, std::string(sign_in_done_page))
                                     .with_header(make_header("Content-Type", "text/html; charset=utf-8")));
    const CallbackParams params = parse_callback_target(target);

    // The state ties the redirect to the URL opened above, so it is compared before the code is
    // used. A missing state fails like a wrong one.
    if (!params.state || *params.state != *state)
        return std::unexpected(std::string("OAuth state mismatch (possible CSRF)"));
    if (!params.code) return std::unexpected(std::string("No code returned from Authentik"));
    return BrowserRedirect{*params.code, redirect_uri, std::move(*verifier)};
}

namespace {

AuthEvent exchange_code(const BrowserRedirect& redirect, const AccountSettings& account) {
    auto client = build_http_client();
    if (!client) return AuthEvent::Error{client.error()};
    // The redirect address must repeat the one in the authorization URL exactly. The verifier
    // leaves the launcher here for the first time, and the provider hashes it to compare with the
    // challenge it was given earlier.
    auto request = with_form_body(new_request(*client, "POST", account.token_endpoint),
                                  {{"grant_type", "authorization_code"},
                                   {"client_id", std::string(oauth_client_id)},
                                   {"code", redirect.code},
                                   {"redirect_uri", redirect.redirect_uri},
                                   {"code_verifier", redirect.code_verifier}});
    // A refusal's body is left unread.
    auto response = send(std::move(request), {.read_refused = false});
    if (!response) return AuthEvent::Error{"Token exchange failed: " + response.error()};
    if (!response->success())
        return AuthEvent::Error{"Token exchange failed: HTTP " + http_status_text(response->status)};
    auto tokens = read_token_response(*response);
    if (!tokens) return AuthEvent::Error{"Bad token response: " + tokens.error()};
    return session_from_tokens(std::move(*tokens), account);
}

}  // namespace

void browser_sign_in(AuthEventSender sender, const BrowserSignInOptions& options, const AccountSettings& account) {
    auto server = start_loopback_server();
    if (!server) {
        sender.send(AuthEvent::Error{"Listener bind failed: " + server.error()});
        return;
    }
    auto redirect = await_browser_redirect(*server, options);
    sender.send(redirect ? exchange_code(*redirect, account) : AuthEvent::Error{redirect.error()});
}

}  // namespace vaelmoor
