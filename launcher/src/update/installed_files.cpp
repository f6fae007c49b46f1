#include "update/installed_files.hpp"

#include <array>
#include <system_error>

#include "core/ascii.hpp"
#include "platform/shared_file.hpp"

namespace vaelmoor {

std::expected<std::string, std::string> hash_local_file(const std::filesystem::path& path) {
    auto file = platform::SharedReadFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    Sha256 hasher;
    std::array<std::uint8_t, 8192> buffer;
    for (;;) {
        const auto n = file->read(buffer);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) break;
        hasher.update(std::span(buffer.data(), *n));
    }
    return hex_digest(hasher.finish());
}

std::filesystem::path installed_path(const std::filesystem::path& install_dir, std::string_view manifest_path) {
    const std::u8string_view utf8(reinterpret_cast<const char8_t*>(manifest_path.data()), manifest_path.size());
    return install_dir / std::filesystem::path(utf8);
}

namespace {

bool is_legacy_executable_name(std::string_view path) {
    return ascii_iequals(path, "ovyx-client.exe") || ascii_iequals(path, "ovyx-launcher.exe");
}

bool metadata_readable(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

bool is_absent_legacy_executable(const std::filesystem::path& install_dir, std::string_view manifest_path) {
    if (!is_legacy_executable_name(manifest_path)) return false;
    return !metadata_readable(installed_path(install_dir, manifest_path));
}

InstalledFileCheck check_installed_file(const std::filesystem::path& install_dir, std::string_view manifest_path,
                                        const FileInfo& entry) {
    if (is_absent_legacy_executable(install_dir, manifest_path)) return {InstalledState::passed_over, {}};
    const auto path = installed_path(install_dir, manifest_path);
    if (!metadata_readable(path)) return {InstalledState::missing, {}};
    auto hash = hash_local_file(path);
    if (!hash) return {InstalledState::unreadable, std::move(hash.error())};
    return {*hash == entry.hash ? InstalledState::up_to_date : InstalledState::differs, {}};
}

}  // namespace vaelmoor
