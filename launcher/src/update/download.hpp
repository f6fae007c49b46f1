#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "net/http_client.hpp"
#include "update/update_status.hpp"

namespace vaelmoor {

struct DownloadPacing {
    // Pause before the second and the third attempt.
    std::chrono::milliseconds retry_pause = std::chrono::seconds(2);
    // A progress line at the latest after this long (or 10,000,000 bytes).
    std::chrono::milliseconds progress_interval = std::chrono::seconds(10);
};

// What a download tells while it runs, log lines and status texts, in the
// order it tells them. A live report writes them at once to the log and to
// `status_text`; a kept one holds them until `replay`, so that downloads
// running at once can be told one after the other as if they ran in turn.
class DownloadReport {
public:
    explicit DownloadReport(SharedUpdateStatus& status);
    DownloadReport() = default;

    void log(std::string line);
    // False when the live status refuses the write (it is poisoned).
    bool status_text(std::string text);

    // Tells what was kept, in order; false, at the first status write that
    // `status` refuses.
    bool replay(SharedUpdateStatus& status);

private:
    struct Told {
        bool is_status;
        std::string text;
    };
    SharedUpdateStatus* live_ = nullptr;
    std::vector<Told> kept_;
};

// The folders downloads make for their files. A download that ends removes
// the folders it made while they are empty; downloads that run at once share
// one of these, so that a folder made by one is left alone while another
// still uses it, and goes once the last of them ends with it empty.
class DownloadFolders {
public:
    // The folders one download holds, deepest first.
    struct Hold {
        bool taken = false;
        std::vector<std::filesystem::path> folders;
    };

    // Makes `folder` with its missing ancestors and then runs `then` (which
    // creates the file in it) while no download can remove the folder. The
    // error of making the folder; `then` does not run on one.
    std::error_code make(const std::filesystem::path& folder, Hold& hold, const std::function<void()>& then);
    void release(Hold& hold);

private:
    std::mutex mutex_;
    std::map<std::filesystem::path, std::size_t> holders_;  // folder -> downloads holding it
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

// The same with what it tells kept in `report` and its folders in `folders`,
// for downloads that run at once (each with its own destination).
std::expected<void, std::string> download_file(const HttpClient& client, std::string_view url,
                                               const std::filesystem::path& destination, std::string_view expected_hash,
                                               std::uint64_t expected_size, DownloadReport& report,
                                               DownloadFolders& folders, std::string_view name,
                                               const DownloadPacing& pacing);

// Where the body of `destination` is written until it is verified.
std::filesystem::path download_temp_path(const std::filesystem::path& destination);

}  // namespace vaelmoor
