#include "platform/browser.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>
#include <shellapi.h>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {

std::expected<void, std::string> open_in_browser(const std::string& url) {
    const auto wide = win32::to_wide(url);
    if (!wide) return std::unexpected(std::string("the address is not valid UTF-8 text"));
    // The shell's handlers may use COM; a thread that has none gets it for
    // the call.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    const DWORD error = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    // Values up to 32 are errors.
    if (result <= 32) return std::unexpected(win32::error_text(error ? error : static_cast<DWORD>(result)));
    return {};
}

}  // namespace vaelmoor::platform
