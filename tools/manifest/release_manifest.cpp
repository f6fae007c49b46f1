/*
 * Reads whole files, formats the current UTC time and lists a folder as an unsigned Manifest.
 * build_release_manifest walks the tree and stores a hash and a size under the relative path of
 * the regular files it finds; a caller can still set further fields before the manifest is written
 * out and signed. Failures to read, hash or list come back as a message in place of the result.
 */
#include "release_manifest.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "update/installed_files.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

// dump throws a type_error on bytes that are not UTF-8, so a trial dump serves as the check.
bool is_utf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path_to_utf8(path));
    // In one read where the size is known, else in blocks: a manifest runs
    // to megabytes.
    std::string text;
    std::error_code size_error;
    if (const auto size = fs::file_size(path, size_error); !size_error && size > 0) {
        text.resize(size);
        in.read(text.data(), static_cast<std::streamsize>(size));
        // gcount is what really came, so a file that shrank leaves no zero bytes at the end.
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return std::unexpected("cannot read " + path_to_utf8(path));
        // Shorter than its size said, or longer: the blocks find its end.
        if (!in)
            in.clear();
        else if (in.peek() == std::char_traits<char>::eof())
            return text;
    }
    std::array<char, 1 << 16> block;
    // The last read fails when it gets less than a full block, yet gcount still counts its bytes:
    // 70000 bytes come as 65536 and then 4464.
    while (in.read(block.data(), block.size()) || in.gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::unexpected("cannot read " + path_to_utf8(path));
    return text;
}

std::string utc_timestamp_now() {
    using namespace std::chrono;
    // Whole seconds, rounded down, so the text needs no fraction.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

std::expected<Manifest, std::string> build_release_manifest(const fs::path& root, std::string version,
                                                            std::string build_time,
                                                            std::optional<std::string> base_url) {
    Manifest manifest;
    manifest.version = std::move(version);
    manifest.build_time = std::move(build_time);
    manifest.base_url = std::move(base_url);

    std::error_code error;
    if (!fs::is_directory(root, error)) return std::unexpected(path_to_utf8(root) + " is not a folder");
    // When the iterator fails to advance, the loop ends and the check after it returns the error
    // instead of a manifest that lacks files.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        // Keys are relative to root with forward slashes: under root "rel/files", the file
        // "rel/files/packed/a.bin" is listed as "packed/a.bin".
        const std::string path = it->path().lexically_relative(root).generic_string();
        if (!is_utf8(path)) return std::unexpected(path_to_utf8(it->path()) + ": file name is not UTF-8");
        auto hash = hash_local_file(it->path());
        if (!hash) return std::unexpected("cannot hash " + path_to_utf8(it->path()) + ": " + hash.error());
        const auto size = fs::file_size(it->path(), error);
        if (error) break;
        FileInfo& info = manifest.files[path];
        info.hash = std::move(*hash);
        info.size = size;
    }
    if (error) return std::unexpected("cannot list " + path_to_utf8(root) + ": " + error.message());
    return manifest;
}

}  // namespace vaelmoor
