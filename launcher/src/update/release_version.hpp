#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaelmoor {

// Orders two semantic-version texts ("2.0.0", "1.4.0-rc.1+build.7"): the
// three numbers, then a pre-release before its release, its identifiers
// compared one by one (numbers by value and before words); build metadata
// plays no part. No value when either text is not a semantic version.
std::optional<std::weak_ordering> compare_versions(std::string_view a, std::string_view b);

// The version that "version.json" in `install_dir` records: "0.0.0" when it
// is missing, unreadable or not a manifest.
std::string installed_version(const std::filesystem::path& install_dir);

// Why a manifest of `version` may not replace an installation of
// `installed`: it is older, or cannot be ordered against a recorded
// semantic version. The same version passes, so a check repairs.
std::optional<std::string> downgrade_refusal(std::string_view version, std::string_view installed);

}  // namespace vaelmoor
