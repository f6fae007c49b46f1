#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vaelmoor {

// Creates `path` with access for its owner alone and writes `bytes`; never
// replaces an existing file ("... already exists; not replacing it").
std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vaelmoor
