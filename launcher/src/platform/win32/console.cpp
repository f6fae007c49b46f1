#include "platform/console.hpp"

#include <algorithm>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {

std::error_code write_stderr(std::string_view bytes) {
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    // A windowed start without a console or a redirection has no stream at
    // all; the line is dropped.
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return {};
    while (!bytes.empty()) {
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(stream, bytes.data(), piece, &written, nullptr)) {
            const DWORD error = GetLastError();
            // A handle that names nothing (closed, never set up) is no stream either.
            if (error == ERROR_INVALID_HANDLE) return {};
            return {static_cast<int>(error), std::system_category()};
        }
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace vaelmoor::platform
