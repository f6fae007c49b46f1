#include "platform/files.hpp"

#include <cstring>
#include <vector>

#include "platform/win32/files.hpp"
#include "platform/win32/text.hpp"

namespace vaelmoor::platform {
namespace win32 {
namespace {

// FileRenameInfoEx, which the headers give only for newer SDK targets.
constexpr auto file_rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

bool rename_by_handle(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace) {
    const HANDLE handle =
        CreateFileW(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::error_code absolute_error;
    const std::wstring target = std::filesystem::absolute(to, absolute_error).native();
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_POSIX_SEMANTICS | (replace == Replace::yes ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS : 0);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, target.c_str(), name_bytes + sizeof(wchar_t));
    const bool renamed = !absolute_error && SetFileInformationByHandle(handle, file_rename_info_ex, info,
                                                                       static_cast<DWORD>(buffer.size()));
    CloseHandle(handle);
    return renamed;
}

}  // namespace

std::optional<DWORD> move_path(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace) {
    const DWORD flags = replace == Replace::yes ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return std::nullopt;
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && rename_by_handle(from, to, replace)) return std::nullopt;
    return error;
}

}  // namespace win32

std::expected<void, std::string> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const auto error = win32::move_path(from, to, win32::Replace::no))
        return std::unexpected(win32::error_text(*error));
    return {};
}

std::string path_text(const std::filesystem::path& path) { return win32::to_utf8(path.native()); }

}  // namespace vaelmoor::platform
