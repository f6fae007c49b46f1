#pragma once

// The development backend's routes: the account service ("/auth/..."), the
// identity provider ("/oauth2/...", "/if/flow/...") and the update server
// ("/updates", "/mirror").

#include <chrono>
#include <optional>
#include <string>

#include "account_store.hpp"
#include "credentials.hpp"
#include "release_site.hpp"

namespace httplib {
class Server;
}

namespace vaelmoor::devserver {

inline constexpr std::string_view launcher_client_id = "ovyx-launcher";

struct Lifetimes {
    std::chrono::seconds access_token{900};
    std::chrono::seconds refresh_token{std::chrono::hours(24 * 30)};
    std::chrono::seconds code{60};
    std::chrono::seconds ticket{120};
};

struct BackendOptions {
    Lifetimes lifetimes;
    // The address the backend is reached at, "http://127.0.0.1:8787"; the
    // identity tokens' issuer.
    std::string public_base;
};

// Registers every route on `server`, and one log line per request (method,
// path, status; never a query or a body, which may carry secrets).
void install_backend(httplib::Server& server, AccountStore& store, const IdTokenSigner& signer,
                     std::optional<ReleaseSite> release, const BackendOptions& options);

// Creates the seeded development account unless it exists.
std::expected<void, std::string> seed_dev_account(AccountStore& store);

inline constexpr std::string_view seeded_email = "dev@vaelmoor.test";
inline constexpr std::string_view seeded_username = "Wanderer";
inline constexpr std::string_view seeded_password = "quenmark-dev";

}  // namespace vaelmoor::devserver
