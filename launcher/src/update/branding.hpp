#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vaelmoor/settings.hpp"

namespace vaelmoor {

// The installer's fixed values; tests give their own.
struct BrandingSettings {
    std::string uninstall_key{settings::uninstall_key};  // last component of the uninstall key
    std::string website{settings::website};
};

// Registry value names with their texts, written in list order.
using UninstallValues = std::vector<std::pair<std::string, std::string>>;

// Brings an installation made under the maker's name up to the game's: the
// desktop and Start Menu shortcuts and the maker's Start Menu folder are
// renamed, the uninstall entry gets the game's values, and shortcuts to
// "ovyx-launcher.exe" are pointed at "Vaelmoor.exe". Each of the two steps
// runs until its marker (".branding_v1", ".branding_v2") is in `install_dir`.
// One migration runs per process at a time; a start while one runs returns at
// once. Reports nothing and writes no log line.
void migrate_branding(std::filesystem::path install_dir, const BrandingSettings& config = {});

// Runs migrate_branding on a job thread of its own, with its own copy of the
// installation folder, and returns at once. Development mode is the caller's
// check: outside it, start-up and the update worker call this.
void start_branding_migration(std::filesystem::path install_dir, BrandingSettings config = {});

// Writes every value as REG_SZ into the uninstall entry, per user and (in the
// 32-bit view) per machine, wherever that entry exists. Failures are dropped.
void set_uninstall_values(const UninstallValues& values, std::string_view uninstall_key = settings::uninstall_key);

// Moves the file or folder `from` to `to` when `from` exists and `to` does
// not; an existing target is never replaced. Failures are dropped.
void rename_unless_exists(std::filesystem::path from, std::filesystem::path to);

// `text` for the inside of a single-quoted PowerShell string: each quote
// character that would end the string is doubled. PowerShell ends such a
// string at "'" and at the typographic quotes U+2018 to U+201B alike, so
// all of them are doubled.
std::string quote_for_powershell(std::string_view text);

}  // namespace vaelmoor
