#include "platform/environment.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {

std::optional<std::string> get_env(const char* name) {
    const auto wide_name = win32::to_wide(name);
    if (!wide_name) return std::nullopt;
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
        // 0 is both "unset" and "set to the empty text"; the error tells them apart.
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return win32::to_utf8(value);
        }
        value.resize(length);  // the size needed, its terminator included
    }
}

std::vector<std::string> command_line_arguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!words) return args;
    for (int i = 1; i < count; ++i) args.push_back(win32::to_utf8(words[i]));
    LocalFree(words);
    return args;
}

}  // namespace vaelmoor::platform
