/*
 * Saves the old value before changing it; both the change and the restore go through apply(),
 * where no value means unset.
 */
#include "support/env_guard.hpp"

#include <cstdlib>

namespace vaelmoor::test {

namespace {
void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}
}  // namespace

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied, because the pointer may not outlive the setenv that follows. A variable that was not
    // set leaves `saved_` without a value.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    apply(name_, value);
}

EnvGuard::~EnvGuard() { apply(name_, saved_); }

}  // namespace vaelmoor::test
