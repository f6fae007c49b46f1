#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vaelmoor::platform {

// Moves the file or folder `from` to `to` unless `to` already exists. Looking
// for the target and moving are one step, so an existing target is never
// replaced. The system's error text when nothing was moved.
std::expected<void, std::string> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// The path as the text handed to other programs: UTF-8 on Windows, with
// characters that are not valid UTF-16 replaced; the path's own bytes
// elsewhere.
std::string path_text(const std::filesystem::path& path);

}  // namespace vaelmoor::platform
