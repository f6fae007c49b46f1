#pragma once

// Text at the Win32 boundary: every name and path crosses it as UTF-16.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace vaelmoor::platform::win32 {

// UTF-8 to UTF-16; none when the bytes are not valid UTF-8.
std::optional<std::wstring> to_wide(std::string_view utf8);

// UTF-16 to UTF-8, with unpaired surrogates replaced by U+FFFD.
std::string to_utf8(std::wstring_view wide);

// The system's text of an error code followed by " (os error N)".
std::string error_text(DWORD code);

// error_text of GetLastError().
std::string last_error_text();

}  // namespace vaelmoor::platform::win32
