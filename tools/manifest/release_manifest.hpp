#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "update/manifest.hpp"

namespace vaelmoor {

// The manifest of every regular file under `root`, keyed by its path
// relative to `root` with "/" separators, each with its SHA-256 and size.
std::expected<Manifest, std::string> build_release_manifest(const std::filesystem::path& root, std::string version,
                                                            std::string build_time,
                                                            std::optional<std::string> base_url = std::nullopt);

// The whole file, or "cannot read" and its path.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// The current time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_timestamp_now();

}  // namespace vaelmoor
