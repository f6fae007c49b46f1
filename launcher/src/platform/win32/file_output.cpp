#include "platform/file_output.hpp"

#include <algorithm>

#include "platform/win32/files.hpp"
#include "platform/win32/text.hpp"

namespace vaelmoor::platform {

namespace {
HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::unexpected<std::string> last_error() { return std::unexpected(win32::last_error_text()); }
}  // namespace

std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& path) {
    // Removes a link itself; a folder at the name stays, and the creation
    // below then says why.
    (void)DeleteFileW(path.c_str());
    // Others may read it meanwhile, but not write or remove it.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error();
    return OutputFile(reinterpret_cast<std::intptr_t>(handle));
}

std::expected<void, std::string> OutputFile::write(std::string_view bytes) {
    if (handle_ == -1) return std::unexpected(win32::error_text(ERROR_INVALID_HANDLE));
    while (!bytes.empty()) {
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), bytes.data(), piece, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
    }
    return {};
}

std::expected<void, std::string> OutputFile::close() {
    if (handle_ == -1) return {};
    const HANDLE handle = as_handle(handle_);
    handle_ = -1;
    if (!CloseHandle(handle)) return last_error();
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const auto error = win32::move_path(from, to, win32::Replace::yes))
        return std::unexpected(win32::error_text(*error));
    return {};
}

}  // namespace vaelmoor::platform
