#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vaelmoor {

// The installation folder: the folder holding the running executable. Computed
// afresh by every caller; nothing caches it.
std::expected<std::filesystem::path, std::string> parent_dir();

// The parent of `executable`, or "No parent dir" when it has none.
std::expected<std::filesystem::path, std::string> parent_of(const std::filesystem::path& executable);

// Development mode: "OVYX_DEV" is set (even to the empty text), or the
// installation folder's own name is exactly "debug", "release" or "packed".
bool is_dev_mode(const std::filesystem::path& install_dir);

}  // namespace vaelmoor
