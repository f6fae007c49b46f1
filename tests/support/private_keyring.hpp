#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vaelmoor::test {

// A session bus and an unlocked gnome-keyring of the test's own, keeping
// their files in `home`. While the object lives, DBUS_SESSION_BUS_ADDRESS of
// this process (and so of every program it starts) names that bus, so a
// launcher's one built-in credential entry is the test's alone. Make it
// before anything in the process has used the Secret Service.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const std::filesystem::path& home);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

private:
    pid_t bus_pid_ = -1;
    std::optional<std::string> saved_address_;
};

}  // namespace vaelmoor::test
