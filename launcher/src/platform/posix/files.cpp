/*
 * Wraps the Linux rename call and passes path bytes through unchanged.
 */
#include "platform/files.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vaelmoor::platform {

std::expected<void, std::string> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel itself refuses an existing target with EEXIST, so no other process can create one
    // between check and move.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return std::unexpected(std::generic_category().message(errno));
    return {};
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

}  // namespace vaelmoor::platform
