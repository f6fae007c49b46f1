/*
 * Resolves the link Linux keeps at /proc/self/exe; the `ec` overload returns a failure instead of
 * throwing it.
 */
#include "platform/executable.hpp"

#include <system_error>

namespace vaelmoor::platform {

std::expected<std::filesystem::path, std::string> current_executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(ec.message());
    return path;
}

}  // namespace vaelmoor::platform
