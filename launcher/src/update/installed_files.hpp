#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/sha256.hpp"  // hex_digest: the text form of a digest that manifests use
#include "update/manifest.hpp"

namespace vaelmoor {

// The SHA-256 of a file's content as 64 lower-case hexadecimal characters,
// read through one 8,192-byte buffer with the file shared with its other
// openers. On failure, the system's error text of the open or read.
std::expected<std::string, std::string> hash_local_file(const std::filesystem::path& path);

// The installation folder joined with a manifest path (UTF-8).
std::filesystem::path installed_path(const std::filesystem::path& install_dir, std::string_view manifest_path);

// True when `manifest_path` is one of the executables of an older
// installation ("ovyx-client.exe", "ovyx-launcher.exe", ASCII letters in any
// case, no folder part) and its file cannot be found in `install_dir`; such
// an entry is never brought back.
bool is_absent_legacy_executable(const std::filesystem::path& install_dir, std::string_view manifest_path);

enum class InstalledState {
    passed_over,  // an absent legacy executable: neither compared nor fetched
    missing,      // no metadata for the local file; not hashed
    unreadable,   // hashing failed; `error` says why
    differs,      // content hash is not the entry's `hash`
    up_to_date,
};

struct InstalledFileCheck {
    InstalledState state = InstalledState::missing;
    std::string error;

    bool needed() const { return state != InstalledState::passed_over && state != InstalledState::up_to_date; }
};

// Whether the installed file of one manifest entry matches it. Only the
// file's content counts: `size`, `compressed`, `archive` and the file's own
// size and times play no part, and a hash in upper case never matches.
InstalledFileCheck check_installed_file(const std::filesystem::path& install_dir, std::string_view manifest_path,
                                        const FileInfo& entry);

}  // namespace vaelmoor
