#include "platform/window.hpp"

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {

bool hide_window_from_taskbar(std::string_view title) {
    const auto wide_title = win32::to_wide(title);
    if (!wide_title) return false;
    const HWND window = FindWindowW(nullptr, wide_title->c_str());
    if (!window) return false;
    // A tool window has no taskbar button; the style only takes effect while
    // the window is hidden, so it is hidden around the change.
    ShowWindow(window, SW_HIDE);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, (style & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW);
    ShowWindow(window, SW_SHOWMINNOACTIVE);
    return true;
}

}  // namespace vaelmoor::platform
