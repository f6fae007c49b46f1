#pragma once

// The update server's content, made once at start from a release folder:
//
//   RELEASE/files/...      the installation as it should be after the update
//   RELEASE/news.txt       the news text (optional)
//   RELEASE/release.json   optional: {"version", "update_message", "deleted_files"}
//
// The manifest lists every file under files/ and is signed with the release
// key. Files are held in memory, so what is served always matches the
// signed hashes even when the folder changes meanwhile.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vaelmoor::devserver {

struct ReleaseSite {
    std::string version;
    std::optional<std::string> news;
    std::string signed_manifest;
    // Address below the base's "files/" -> content. A manifest path under
    // "packed/" is served without that folder, as launchers ask for it.
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files;
};

std::expected<ReleaseSite, std::string> load_release_site(const std::filesystem::path& release_dir,
                                                          const std::filesystem::path& release_key);

}  // namespace vaelmoor::devserver
