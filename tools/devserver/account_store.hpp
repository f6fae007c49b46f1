#pragma once

// The development backend's accounts and live secrets, in one SQLite file.
// Secrets (authorization codes, access and refresh tokens, game tickets) are
// kept only as digests, each with its expiry. One connection, used under a
// mutex: every call is one short transaction.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace vaelmoor::devserver {

struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string username;
    std::string password_hash;
};

enum class SecretKind { code, access, refresh, ticket };

// What an authorization code was issued for.
struct CodeGrant {
    std::string redirect_uri;
    std::string code_challenge;
};

using Clock = std::chrono::system_clock;

class AccountStore {
public:
    static std::expected<std::unique_ptr<AccountStore>, std::string> open(const std::filesystem::path& file);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    std::optional<Account> find_by_email(std::string_view email);
    std::optional<Account> find_by_id(std::int64_t id);
    bool email_taken(std::string_view email);
    bool username_taken(std::string_view username);
    // The new account's id; the e-mail address counts as confirmed.
    std::expected<std::int64_t, std::string> create_account(std::string_view email, std::string_view username,
                                                            std::string_view password_hash);

    // Stores the digest of a secret handed out for `account`.
    std::expected<void, std::string> remember(SecretKind kind, std::string_view digest, std::int64_t account,
                                              Clock::time_point expires, const CodeGrant* grant = nullptr);
    // The account of a live secret, which stays usable.
    std::optional<std::int64_t> look_up(SecretKind kind, std::string_view digest);
    // The account of a live, unused secret, which is used up by this call:
    // a second call with the same digest finds nothing.
    std::optional<std::int64_t> use_up(SecretKind kind, std::string_view digest, CodeGrant* grant = nullptr);

private:
    explicit AccountStore(sqlite3* db) : db_(db) {}
    void forget_expired_now_and_then();

    std::mutex mutex_;
    sqlite3* db_;
    unsigned writes_since_cleanup_ = 0;
};

}  // namespace vaelmoor::devserver
