#include "support/env_guard.hpp"

#include <windows.h>

#include <cstdlib>

#include "platform/environment.hpp"

namespace vaelmoor::test {

namespace {

std::wstring wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
}

// The system's environment, which the launcher and its children read; the
// C runtime's copy follows for tests that use getenv. An empty value stays
// set (the runtime would take it as a removal).
void apply(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wide_name = wide(name);
    if (value) {
        const std::wstring wide_value = wide(*value);
        SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
        if (!value->empty()) _wputenv_s(wide_name.c_str(), wide_value.c_str());
    } else {
        SetEnvironmentVariableW(wide_name.c_str(), nullptr);
        _wputenv_s(wide_name.c_str(), L"");
    }
}

}  // namespace

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    saved_ = platform::get_env(name_.c_str());
    apply(name_, value);
}

EnvGuard::~EnvGuard() { apply(name_, saved_); }

}  // namespace vaelmoor::test
