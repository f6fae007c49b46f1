#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

namespace vaelmoor::platform::win32 {

enum class Replace { no, yes };

// Moves a file or folder with MoveFileExW. When that is refused with
// ERROR_ACCESS_DENIED (a folder or file that another process holds open,
// which POSIX semantics let go), the source is opened for DELETE access and
// renamed through SetFileInformationByHandle with FileRenameInfoEx instead.
// With Replace::no an existing target is never replaced, in either way.
// The error code of the way that was tried first, when neither worked.
std::optional<DWORD> move_path(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace);

}  // namespace vaelmoor::platform::win32
