#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account/account_settings.hpp"
#include "support/loopback_server.hpp"

namespace vaelmoor::test {

// A test identity provider and account service in one, on loopback. Its
// authorization page records the request and sends the browser on to the
// address `redirect` makes from the redirect_uri and state it was given. Its
// token endpoint grants tokens ("acc-1", "rt-browser") only for a verifier
// whose challenge it was shown, with the same redirect address, unless a
// fixed `token_answer` is given. Its display-name call knows "acc-1" as
// "Mira".
class TestIdentityProvider {
public:
    using Redirect = std::function<std::string(const std::string& redirect_uri, const std::string& state)>;
    struct Answer {
        int status;
        std::string body;
    };

    explicit TestIdentityProvider(Redirect redirect, std::optional<Answer> token_answer = std::nullopt);

    std::string authorize_endpoint() const { return server_.base_url() + "/oauth2/authorize"; }
    AccountSettings account(const std::string& credential_service) const {
        return AccountSettings{server_.base_url(), server_.base_url() + "/oauth2/token", credential_service};
    }
    // The authorization request's parameters, and the token exchange's.
    std::map<std::string, std::string> params() const;
    std::map<std::string, std::string> exchange() const;
    std::vector<SeenRequest> seen() const { return server_.seen(); }
    // The first request's target, or empty.
    std::string target() const;

private:
    Answer grant() const;  // under the lock

    Redirect redirect_;
    std::optional<Answer> token_answer_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> params_;
    std::map<std::string, std::string> exchange_;
    LoopbackServer server_;
};

}  // namespace vaelmoor::test
