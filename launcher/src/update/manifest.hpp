#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vaelmoor {

class JsonEventStream;

// One file of a release.
struct FileInfo {
    std::string hash;  // SHA-256 of the content, lower-case hex
    std::uint64_t size = 0;
    bool compressed = false;
    std::optional<std::string> archive;
    std::optional<std::string> platform;

    bool operator==(const FileInfo&) const = default;
};

// One release of the game installation: "manifest.json" from the update
// server and "version.json" in the installation folder.
struct Manifest {
    std::string version;
    std::string build_time;
    std::optional<std::string> base_url;
    // Relative path -> file; iteration order is unspecified.
    std::unordered_map<std::string, FileInfo> files;
    std::vector<std::string> deleted_files;
    std::optional<std::string> update_message;

    bool operator==(const Manifest&) const = default;
};

// Reads a Manifest from UTF-8 JSON text (an object, or an array of the six
// fields in order). The error names the offending key or record and its line
// and column.
std::expected<Manifest, std::string> read_manifest(std::string_view text);
// The same from a text's events already read (core/json_record.hpp).
std::expected<Manifest, std::string> read_manifest(JsonEventStream& events);

// The pretty form of "version.json": two-space indent, every member written
// (null when absent), no final line break.
std::string write_manifest_pretty(const Manifest& manifest);

}  // namespace vaelmoor
