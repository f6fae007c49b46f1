#pragma once

#include <filesystem>
#include <optional>

namespace vaelmoor::platform {

// The current user's desktop folder, or none when it cannot be determined.
// Windows: the known Desktop folder, given only when the user's profile
// folder resolves as well. Elsewhere: the XDG desktop folder, given only when
// $HOME is an absolute path.
std::optional<std::filesystem::path> user_desktop_folder();

// A folder named by an environment variable such as "PUBLIC", "APPDATA" or
// "PROGRAMDATA"; none when the variable is unset or empty.
std::optional<std::filesystem::path> folder_from_env(const char* name);

}  // namespace vaelmoor::platform
