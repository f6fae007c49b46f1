#pragma once

// A new file that only its owner can open: a signing key, say.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vaelmoor::platform {

// Creates `path` with access for its owner alone from the first moment
// (mode 0600; on Windows a protected access list with the one entry of the
// current user) and writes `bytes`. Never replaces an existing file
// ("<path> already exists; not replacing it").
std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vaelmoor::platform
