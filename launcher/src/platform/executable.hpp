#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vaelmoor::platform {

// Full path of the running executable, or the system's error text.
std::expected<std::filesystem::path, std::string> current_executable_path();

}  // namespace vaelmoor::platform
