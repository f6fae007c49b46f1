#pragma once

#include <optional>
#include <string>

namespace vaelmoor::test {

// Sets (or, with none, unsets) an environment variable and restores the
// earlier state when the object goes.
class EnvGuard {
public:
    EnvGuard(std::string name, std::optional<std::string> value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace vaelmoor::test
