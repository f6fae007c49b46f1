/*
 * Answers account lookups and spends single-use secrets through short prepared SQLite statements.
 * A public method takes the mutex, binds its values in a Statement, steps it and copies the
 * columns out before the statement is finalized. open() must first restrict the files, connect,
 * apply the schema and purge expired rows before it hands out a store. A secret enters through
 * remember(), can be read repeatedly by look_up() and is spent once by use_up(). The helpers take
 * no lock themselves, so their callers hold it or, as in open(), are still alone with the
 * connection.
 */
#include "account_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace vaelmoor::devserver {
namespace {

constexpr std::string_view schema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    email_confirmed INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS secrets (
    digest TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0,
    redirect_uri TEXT,
    code_challenge TEXT
);
CREATE INDEX IF NOT EXISTS secrets_by_expiry ON secrets(expires_at);
)sql";

// These names are stored in the kind column, so renaming one would make the rows already written
// under it impossible to find.
std::string_view kind_name(SecretKind kind) {
    switch (kind) {
        case SecretKind::code:
            return "code";
        case SecretKind::access:
            return "access";
        case SecretKind::refresh:
            return "refresh";
        case SecretKind::ticket:
            return "ticket";
    }
    return "?";
}

// Creates `file` empty unless it exists, and leaves it readable and
// writable by its owner alone.
std::expected<void, std::string> make_owner_only(const std::filesystem::path& file) {
    // The mode given here counts only when the file is created, so fchmod below covers a file that
    // was already there. Without O_TRUNC an existing database keeps its content.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected("cannot open " + file.string() + ": " + std::strerror(errno));
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    // close() may change errno, so the reason is saved first.
    const int error = errno;
    ::close(fd);
    if (!narrowed) return std::unexpected("cannot make " + file.string() + " private: " + std::strerror(error));
    return {};
}

// Times are stored in whole seconds, cut off rather than rounded: an expiry at 100.9 is stored as
// 100, and the secret is dead once the clock reads 100.
std::int64_t seconds(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    // A failed prepare leaves the statement null. The bind calls then do nothing and step()
    // returns SQLITE_ERROR, so callers need to check only the result of step().
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be bound. The
        // length is passed because a string_view need not end in a zero byte.
        if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& bind_null(int index) {
        if (stmt_) sqlite3_bind_null(stmt_, index);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    // Columns count from 0, while bind() counts from 1. Reading one is valid only after step()
    // returned SQLITE_ROW.
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(stmt_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
    }
    // This is the connection's latest error, so it must be read before another call uses the
    // connection.
    std::string error() const { return sqlite3_errmsg(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The query must select id, email, username and password_hash in this order, as both find methods
// do.
std::optional<Account> read_account(Statement& query) {
    if (query.step() != SQLITE_ROW) return std::nullopt;
    return Account{query.integer(0), query.text(1), query.text(2), query.text(3)};
}

bool exists(sqlite3* db, std::string_view sql, std::string_view value) {
    Statement query(db, sql);
    query.bind(1, value);
    return query.step() == SQLITE_ROW;
}

}  // namespace

std::expected<std::unique_ptr<AccountStore>, std::string> AccountStore::open(const std::filesystem::path& file) {
    // Password hashes and token digests are for this account alone. SQLite
    // gives its -wal and -shm files the database's mode; ones left by an
    // older run are narrowed too.
    if (auto owned = make_owner_only(file); !owned) return std::unexpected(owned.error());
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::filesystem::path companion = file.string() + suffix;
        std::error_code ignored;
        if (std::filesystem::exists(companion, ignored))
            std::filesystem::permissions(
                companion, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
    }
    sqlite3* db = nullptr;
    // SQLite usually returns a handle even when opening fails; the error text comes from it, and
    // it still has to be closed.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return std::unexpected("cannot open " + file.string() + ": " + error);
    }
    // A statement that meets another connection's lock retries for up to 5 seconds before it
    // fails.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    if (sqlite3_exec(db, std::string(schema).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        return std::unexpected("cannot set up " + file.string() + ": " + text);
    }
    // The constructor is private, so std::make_unique cannot reach it. From here on the store
    // closes the connection.
    std::unique_ptr<AccountStore> store(new AccountStore(db));
    store->forget_expired_now_and_then();
    return store;
}

AccountStore::~AccountStore() { sqlite3_close(db_); }

std::optional<Account> AccountStore::find_by_email(std::string_view email) {
    // The lock is declared before the statement, so the statement is finalized while the mutex is
    // still held.
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT id, email, username, password_hash FROM accounts WHERE email = ?1");
    query.bind(1, email);
    return read_account(query);
}

std::optional<Account> AccountStore::find_by_id(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT id, email, username, password_hash FROM accounts WHERE id = ?1");
    query.bind(1, id);
    return read_account(query);
}

bool AccountStore::email_taken(std::string_view email) {
    std::lock_guard lock(mutex_);
    // The answer can be outdated as soon as the lock is released; the UNIQUE constraint met by
    // create_account() has the last word.
    return exists(db_, "SELECT 1 FROM accounts WHERE email = ?1", email);
}

bool AccountStore::username_taken(std::string_view username) {
    std::lock_guard lock(mutex_);
    return exists(db_, "SELECT 1 FROM accounts WHERE username = ?1", username);
}

std::expected<std::int64_t, std::string> AccountStore::create_account(std::string_view email, std::string_view username,
                                                                      std::string_view password_hash) {
    std::lock_guard lock(mutex_);
    Statement insert(db_,
                     "INSERT INTO accounts (email, username, password_hash, email_confirmed, created_at) "
                     "VALUES (?1, ?2, ?3, 1, ?4)");
    insert.bind(1, email).bind(2, username).bind(3, password_hash).bind(4, seconds(Clock::now()));
    if (insert.step() != SQLITE_DONE) return std::unexpected(insert.error());
    // The last row id belongs to the connection, so it must be read under the same lock as the
    // insert.
    return sqlite3_last_insert_rowid(db_);
}

std::expected<void, std::string> AccountStore::remember(SecretKind kind, std::string_view digest, std::int64_t account,
                                                        Clock::time_point expires, const CodeGrant* grant) {
    std::lock_guard lock(mutex_);
    Statement insert(db_,
                     "INSERT INTO secrets (digest, kind, account_id, expires_at, redirect_uri, code_challenge) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, digest).bind(2, kind_name(kind)).bind(3, account).bind(4, seconds(expires));
    // Without a grant both columns are NULL, which text() would read back as empty strings.
    if (grant)
        insert.bind(5, grant->redirect_uri).bind(6, grant->code_challenge);
    else
        insert.bind_null(5).bind_null(6);
    if (insert.step() != SQLITE_DONE) return std::unexpected(insert.error());
    forget_expired_now_and_then();
    return {};
}

std::optional<std::int64_t> AccountStore::look_up(SecretKind kind, std::string_view digest) {
    std::lock_guard lock(mutex_);
    Statement query(db_,
                    "SELECT account_id FROM secrets WHERE digest = ?1 AND kind = ?2 AND used = 0 AND expires_at > ?3");
    query.bind(1, digest).bind(2, kind_name(kind)).bind(3, seconds(Clock::now()));
    if (query.step() != SQLITE_ROW) return std::nullopt;
    return query.integer(0);
}

std::optional<std::int64_t> AccountStore::use_up(SecretKind kind, std::string_view digest, CodeGrant* grant) {
    std::lock_guard lock(mutex_);
    // One statement marks it used and reads it, so two requests racing with
    // the same secret cannot both win.
    Statement update(db_,
                     "UPDATE secrets SET used = 1 WHERE digest = ?1 AND kind = ?2 AND used = 0 AND expires_at > ?3 "
                     "RETURNING account_id, redirect_uri, code_challenge");
    update.bind(1, digest).bind(2, kind_name(kind)).bind(3, seconds(Clock::now()));
    if (update.step() != SQLITE_ROW) return std::nullopt;
    const std::int64_t account = update.integer(0);
    // The grant is written only on success, and the columns must be read before the next step()
    // discards the row.
    if (grant) *grant = CodeGrant{update.text(1), update.text(2)};
    (void)update.step();
    return account;
}

void AccountStore::forget_expired_now_and_then() {
    // The count is tested before it rises, so the purge runs at 0, which is the call from open(),
    // and then after the 1000th and 2000th stored secret.
    if (writes_since_cleanup_++ % 1000 != 0) return;
    // Used secrets are kept until they expire, so a replayed one is still
    // known as used rather than unknown.
    Statement purge(db_, "DELETE FROM secrets WHERE expires_at <= ?1");
    purge.bind(1, seconds(Clock::now()));
    (void)purge.step();
}

}  // namespace vaelmoor::devserver
