#include "core/install_dir.hpp"

#include <array>
#include <string_view>

#include "core/utf8.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"

namespace vaelmoor {

std::expected<std::filesystem::path, std::string> parent_of(const std::filesystem::path& executable) {
    if (!executable.has_relative_path() || !executable.has_parent_path())
        return std::unexpected(std::string("No parent dir"));
    return executable.parent_path();
}

std::expected<std::filesystem::path, std::string> parent_dir() {
    auto executable = platform::current_executable_path();
    if (!executable) return std::unexpected(executable.error());
    return parent_of(*executable);
}

bool is_dev_mode(const std::filesystem::path& install_dir) {
    if (platform::get_env("OVYX_DEV")) return true;
    // "C:\Games\release\" names the same folder as "C:\Games\release".
    const auto& folder_path = install_dir.has_filename() ? install_dir : install_dir.parent_path();
    const std::string name = path_to_utf8(folder_path.filename());
    constexpr std::array<std::string_view, 3> dev_folders{"debug", "release", "packed"};
    for (auto folder : dev_folders)
        if (name == folder) return true;
    return false;
}

}  // namespace vaelmoor
