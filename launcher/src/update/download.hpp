#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "update/update_status.hpp"

namespace vaelmoor {

struct DownloadPacing {
    // Pause before the second and the third attempt.
    std::chrono::milliseconds retry_pause = std::chrono::seconds(2);
    // A progress line at the latest after this long (or 10,000,000 bytes).
    std::chrono::milliseconds progress_interval = std::chrono::seconds(10);
};

// Fetches `url` into `destination` when its SHA-256 equals `expected_hash`
// (lower-case hex, compared as text), in up to three attempts. Logs every
// step and keeps `status_text` current; `name` is the file name shown.
//
// The body streams into "<destination>.download" while it is hashed, and
// only a verified file is moved over the destination, so a failed attempt,
// or a crash, leaves an existing file as it was. An attempt ends as soon as
// the answer announces, or sends, more than `expected_size` bytes. The
// folders made for the file are removed again when it finally fails.
std::expected<void, std::string> download_file(const HttpClient& client, std::string_view url,
                                               const std::filesystem::path& destination, std::string_view expected_hash,
                                               std::uint64_t expected_size, SharedUpdateStatus& status,
                                               std::string_view name, const DownloadPacing& pacing = {});

// Where the body of `destination` is written until it is verified.
std::filesystem::path download_temp_path(const std::filesystem::path& destination);

}  // namespace vaelmoor
