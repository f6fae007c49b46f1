/*
 * Plays the authorization page, the token endpoint and the display-name call on one
 * LoopbackServer. The authorization handler stores its parameters in `params_`, the token handler
 * stores its own in `exchange_`, and grant() compares the two. `mutex_` guards both maps, since
 * handlers run on server threads while the test takes copies through the accessors.
 */
#include "support/identity_provider.hpp"

#include "core/base64.hpp"
#include "core/sha256.hpp"

namespace vaelmoor::test {

TestIdentityProvider::TestIdentityProvider(Redirect redirect, std::optional<Answer> token_answer)
    : redirect_(std::move(redirect)), token_answer_(std::move(token_answer)) {
    server_.routes().Get("/oauth2/authorize", [this](const httplib::Request& in, httplib::Response& out) {
        std::lock_guard lock(mutex_);
        for (const auto& [name, value] : in.params) params_[name] = value;
        // `redirect_` runs with the lock held, so it must not call params() or exchange(), which
        // take the same mutex.
        out.set_redirect(redirect_(in.get_param_value("redirect_uri"), in.get_param_value("state")));
    });
    server_.routes().Post("/oauth2/token", [this](const httplib::Request& in, httplib::Response& out) {
        std::lock_guard lock(mutex_);
        for (const auto& [name, value] : in.params) exchange_[name] = value;
        // A fixed answer skips the checks in grant(), but the exchange has been recorded either
        // way.
        const Answer answer = token_answer_ ? *token_answer_ : grant();
        out.status = answer.status;
        out.set_content(answer.body, "application/json");
    });
    server_.routes().Get("/auth/me/characters", [](const httplib::Request& in, httplib::Response& out) {
        const bool known = in.get_header_value("Authorization") == "Bearer acc-1";
        out.status = known ? 200 : 401;
        out.set_content(known ? R"({"display_name":"Mira"})" : "{}", "application/json");
    });
    // Comes last, once the handlers and the members they use are ready. `server_` is the last
    // member, so it is also stopped before those are destroyed.
    server_.start();
}

std::map<std::string, std::string> TestIdentityProvider::params() const {
    std::lock_guard lock(mutex_);
    return params_;
}

std::map<std::string, std::string> TestIdentityProvider::exchange() const {
    std::lock_guard lock(mutex_);
    return exchange_;
}

std::string TestIdentityProvider::target() const {
    const auto seen = server_.seen();
    return seen.empty() ? std::string() : seen.front().path;
}

TestIdentityProvider::Answer TestIdentityProvider::grant() const {
    const auto value = [&](const std::map<std::string, std::string>& m, const char* key) {
        const auto it = m.find(key);
        return it == m.end() ? std::string("<none>") : it->second;
    };
    const std::string verifier = value(exchange_, "code_verifier");
    // The S256 method of PKCE: the challenge is the URL-safe base64 of the verifier's SHA-256. The
    // 32-byte digest gives 43 characters; with padding it would have 44 and never match.
    const bool proven = base64_encode(sha256(verifier), Base64Alphabet::url_safe, Base64Padding::none) ==
                        value(params_, "code_challenge");
    if (!proven || value(exchange_, "grant_type") != "authorization_code" ||
        value(exchange_, "client_id") != "ovyx-launcher" ||
        value(exchange_, "redirect_uri") != value(params_, "redirect_uri"))
        return {400, R"({"error":"invalid_grant"})"};
    return {200, R"({"access_token":"acc-1","refresh_token":"rt-browser","token_type":"Bearer"})"};
}

}  // namespace vaelmoor::test
