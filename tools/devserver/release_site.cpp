/*
 * Turns a release folder into a ReleaseSite held in memory. The notes and the hashed file list are
 * put together in one manifest, that manifest is written out and signed, and then the contents are
 * read for serving. The notes have to go in before signing, since the signed text is written from
 * the manifest. The first failure ends the load with its message, so a caller gets a whole site or
 * none.
 */
#include "release_site.hpp"

#include <nlohmann/json.hpp>

#include "release_manifest.hpp"
#include "release_signing.hpp"

namespace vaelmoor::devserver {
namespace {

namespace fs = std::filesystem;

struct ReleaseNotes {
    std::string version = "1.0.0";
    std::optional<std::string> update_message;
    std::vector<std::string> deleted_files;
};

std::expected<ReleaseNotes, std::string> read_release_notes(const fs::path& file) {
    ReleaseNotes notes;
    std::error_code ec;
    // No release.json is fine: the defaults stand, version 1.0.0 with no message and nothing to
    // delete.
    if (!fs::exists(file, ec)) return notes;
    const auto text = read_whole_file(file);
    if (!text) return std::unexpected(text.error());
    try {
        const auto json = nlohmann::json::parse(*text);
        if (!json.is_object()) return std::unexpected(file.string() + ": not a JSON object");
        // value() keeps the default for a missing key but throws when the type is wrong, as with a
        // numeric version; the catch below turns that into an error naming the file.
        notes.version = json.value("version", notes.version);
        if (json.contains("update_message")) notes.update_message = json.at("update_message").get<std::string>();
        notes.deleted_files = json.value("deleted_files", notes.deleted_files);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(file.string() + ": " + error.what());
    }
    return notes;
}

// The file's address below "files/", as a launcher asks for it (decoded).
std::string served_path(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    // Only a leading folder goes: "packed/data/a.bin" becomes "data/a.bin", while
    // "data/packed/a.bin" stays.
    if (path.starts_with("packed/")) path.erase(0, 7);
    return path;
}

}  // namespace

std::expected<ReleaseSite, std::string> load_release_site(const fs::path& release_dir, const fs::path& release_key) {
    const auto notes = read_release_notes(release_dir / "release.json");
    if (!notes) return std::unexpected(notes.error());
    const fs::path files_dir = release_dir / "files";
    // No base address: launchers then fetch the files from the base they
    // took the manifest from, the mirror included.
    auto manifest = build_release_manifest(files_dir, notes->version, utc_timestamp_now());
    if (!manifest) return std::unexpected(manifest.error());
    manifest->update_message = notes->update_message;
    manifest->deleted_files = notes->deleted_files;

    const auto key = ReleaseKey::load(release_key);
    if (!key) return std::unexpected(key.error());
    auto signed_text = sign_manifest(write_manifest_pretty(*manifest), *key);
    if (!signed_text) return std::unexpected(signed_text.error());

    ReleaseSite site;
    site.version = notes->version;
    site.signed_manifest = std::move(*signed_text);
    for (const auto& [path, info] : manifest->files) {
        auto content = read_whole_file(files_dir / path);
        if (!content) return std::unexpected(content.error());
        // The size in the manifest was taken during the earlier walk, so a difference means the
        // file was altered in between.
        if (content->size() != info.size) return std::unexpected(path + " changed while the release was read");
        const std::string address = served_path(path);
        // "packed/a.bin" and "a.bin" both come out as "a.bin"; emplace keeps the first and reports
        // the second, which stops the load.
        if (!site.files.emplace(address, std::make_shared<const std::string>(std::move(*content))).second)
            return std::unexpected("two release files are served as files/" + address);
    }
    std::error_code ec;
    if (fs::exists(release_dir / "news.txt", ec)) {
        auto news = read_whole_file(release_dir / "news.txt");
        if (!news) return std::unexpected(news.error());
        site.news = std::move(*news);
    }
    return site;
}

}  // namespace vaelmoor::devserver
