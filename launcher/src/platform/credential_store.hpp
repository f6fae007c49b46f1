#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vaelmoor::platform {

// One secret in the system's credential store, named by a service and a user
// name. The handle holds only the names: every call is one independent trip
// to the store, so handles are cheap and may be used from any thread.
class CredentialEntry {
public:
    // Fails when the names cannot name an entry in this store.
    static std::expected<CredentialEntry, std::string> open(std::string_view service, std::string_view user);

    // Creates the entry or replaces its secret, whatever program wrote the
    // entry before.
    std::expected<void, std::string> save(std::string_view secret) const;

    // What the last save wrote; an entry another program wrote when there was
    // no save. None when the store holds no such entry; the error is the store's own
    // text when it could not be asked.
    std::expected<std::optional<std::string>, std::string> load() const;

    // False when there was no entry to delete.
    std::expected<bool, std::string> remove() const;

    const std::string& service() const { return service_; }
    const std::string& user() const { return user_; }

private:
    CredentialEntry(std::string service, std::string user) : service_(std::move(service)), user_(std::move(user)) {}
    std::string service_;
    std::string user_;
};

}  // namespace vaelmoor::platform
