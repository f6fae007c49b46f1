#include "update/download.hpp"

#include <optional>
#include <thread>

#include "core/background_sha256.hpp"
#include "core/decimal_text.hpp"
#include "core/log.hpp"
#include "core/peer_text.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "platform/file_output.hpp"

namespace vaelmoor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int max_attempts = 3;
constexpr std::uint64_t progress_bytes = 10'000'000;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

std::string speed_text(double megabytes_done, double seconds) {
    return fixed_decimals(seconds > 0 ? megabytes_done / seconds : 0.0, 2);
}

// How one attempt ended, when it did not succeed.
enum class Outcome {
    done,         // verified and in place
    retry,        // failed; the next attempt may do better
    final_error,  // failed in a way no retry mends
    status_lost,  // the shared status is poisoned: stop at once
};

// Removes the unverified body unless it was moved into place.
class TempFile {
public:
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFile() { discard(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void discard() {
        file_.reset();
        if (!armed_) return;
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        armed_ = false;
    }
    void created(platform::OutputFile file) {
        file_.emplace(std::move(file));
        armed_ = true;
    }
    platform::OutputFile* file() { return file_ ? &*file_ : nullptr; }
    void moved_into_place() { armed_ = false; }

private:
    std::filesystem::path path_;
    std::optional<platform::OutputFile> file_;
    bool armed_ = false;
};

class Attempt {
public:
    Attempt(const HttpClient& client, std::string_view url, const std::filesystem::path& destination,
            std::string_view expected_hash, std::uint64_t expected_size, SharedUpdateStatus& status,
            std::string_view name, const DownloadPacing& pacing, int number,
            std::vector<std::filesystem::path>& made_folders)
        : client_(client),
          url_(url),
          destination_(destination),
          expected_hash_(expected_hash),
          expected_size_(expected_size),
          made_folders_(made_folders),
          status_(status),
          name_(name),
          pacing_(pacing),
          number_(number),
          temp_(download_temp_path(destination)) {}

    Outcome run() {
        started_ = Clock::now();
        HttpStreamHandlers handlers;
        handlers.on_head = [this](const HttpResponseHead& head) { return on_head(head); };
        handlers.on_piece = [this](std::string_view piece) { return on_piece(piece); };
        auto result = send_streaming(new_request(client_, "GET", url_), handlers);

        if (!result) {
            fail("Network error downloading " + std::string(name_) + " (" + attempt_text() + "): " + result.error());
            error_ = "Network error: " + result.error();
            return Outcome::retry;
        }
        if (outcome_) return *outcome_;
        if (result->body_error) {
            fail("Read error downloading " + std::string(name_) + " after " + fixed_decimals(mb(bytes_), 1) + " MB (" +
                 attempt_text() + "): " + *result->body_error + " (after " +
                 fixed_decimals(seconds_since(started_), 1) + "s)");
            error_ = "Read error after " + std::to_string(max_attempts) + " attempts";
            return Outcome::retry;
        }
        return finish();
    }

    const std::string& error() const { return error_; }

private:
    std::string attempt_text() const {
        return "attempt " + std::to_string(number_) + "/" + std::to_string(max_attempts);
    }

    static void fail(const std::string& reason) { log_stderr("  FAIL: " + reason); }

    BodyFlow stop_with(Outcome outcome, std::string error) {
        outcome_ = outcome;
        error_ = std::move(error);
        return BodyFlow::stop;
    }

    bool set_status(std::string text) {
        return status_.write([&text](UpdateStatus& s) { s.status_text = std::move(text); });
    }

    BodyFlow on_head(const HttpResponseHead& head) {
        const std::string status = http_status_text(head.status);
        log_stderr("  HTTP " + status + " (connect took " + fixed_decimals(seconds_since(started_), 1) + "s)");
        if (!head.success()) {
            fail("HTTP " + status + " downloading " + std::string(name_) + " (" + attempt_text() + ")");
            return stop_with(Outcome::retry, "HTTP " + status);
        }
        announced_ = head.content_length;
        if (announced_) log_stderr("  Content-Length: " + megabytes(*announced_, 2) + " MB");
        if (announced_ && *announced_ > expected_size_) return too_long(*announced_);

        // The folder is made before the body arrives, because the body is
        // written beside the destination as it comes.
        const auto folder = destination_.parent_path();
        std::error_code ec;
        if (!folder.empty()) {
            std::vector<std::filesystem::path> missing;
            for (auto p = folder; !p.empty() && !std::filesystem::exists(p, ec) && p != p.parent_path();
                 p = p.parent_path())
                missing.push_back(p);
            made_folders_.insert(made_folders_.end(), missing.rbegin(), missing.rend());
            std::filesystem::create_directories(folder, ec);
        }
        if (ec) {
            fail("Could not create directory " + path_to_utf8(folder) + ": " + ec.message());
            return stop_with(Outcome::final_error, "Failed to create dir: " + ec.message());
        }
        auto file = platform::OutputFile::create(temp_.path());
        if (!file) return create_failed(file.error());
        temp_.created(std::move(*file));

        last_report_ = Clock::now();
        return BodyFlow::go_on;
    }

    BodyFlow create_failed(const std::string& error) {
        const std::string path = path_to_utf8(destination_);
        fail("Could not create file " + path + ": " + error);
        return stop_with(Outcome::final_error, "Failed to create " + path + ": " + error);
    }

    BodyFlow write_failed(const std::string& error) {
        const std::string path = path_to_utf8(destination_);
        fail("Could not write file " + path + ": " + error);
        return stop_with(Outcome::final_error, "Failed to write " + path + ": " + error);
    }

    // More than the manifest's size can never verify; the rest is not read.
    BodyFlow too_long(std::uint64_t bytes) {
        fail("Size mismatch for " + std::string(name_) + " (" + attempt_text() + "): expected " +
             std::to_string(expected_size_) + " bytes, got at least " + std::to_string(bytes));
        return stop_with(Outcome::retry, "Size mismatch after " + std::to_string(max_attempts) + " attempts");
    }

    BodyFlow on_piece(std::string_view piece) {
        if (piece.size() > expected_size_ - bytes_) return too_long(bytes_ + piece.size());
        if (auto written = temp_.file()->write(piece); !written) return write_failed(written.error());
        sha_.update(piece);
        bytes_ += piece.size();
        since_report_ += piece.size();
        if (since_report_ >= progress_bytes || Clock::now() - last_report_ >= pacing_.progress_interval) {
            if (!report_progress()) return stop_with(Outcome::status_lost, {});
            since_report_ = 0;
            last_report_ = Clock::now();
        }
        return BodyFlow::go_on;
    }

    bool report_progress() {
        const double done = mb(bytes_);
        const std::string speed = speed_text(done, seconds_since(started_));
        if (!announced_) {
            log_stderr("  Progress: " + fixed_decimals(done, 1) + " MB at " + speed + " MB/s");
            return true;
        }
        const double total = mb(*announced_);
        const double percent = total > 0 ? done / total * 100.0 : 100.0;
        log_stderr("  Progress: " + fixed_decimals(done, 1) + "/" + fixed_decimals(total, 1) + " MB (" +
                   fixed_decimals(percent, 1) + "%) at " + speed + " MB/s");
        return set_status("Downloading: " + std::string(name_) + " (" + fixed_decimals(percent, 0) + "%)");
    }

    Outcome finish() {
        // Not flushed to the disk: a file torn by a power cut fails the next
        // start's comparison and is fetched again.
        if (auto closed = temp_.file()->close(); !closed) {
            write_failed(closed.error());
            return Outcome::final_error;
        }
        const double seconds = seconds_since(started_);
        log_stderr("  Downloaded " + megabytes(bytes_, 2) + " MB in " + fixed_decimals(seconds, 1) + "s (" +
                   speed_text(mb(bytes_), seconds) + " MB/s)");
        if (!set_status("Verifying: " + std::string(name_) + " (" + megabytes(bytes_, 1) + " MB)"))
            return Outcome::status_lost;

        const std::string actual = hex_digest(sha_.finish());
        if (actual != expected_hash_) {
            fail("Hash mismatch for " + std::string(name_) + " (" + attempt_text() + "): expected " +
                 std::string(expected_hash_.substr(0, 16)) + ".. got " + actual.substr(0, 16) + "..");
            error_ = "Hash mismatch after " + std::to_string(max_attempts) + " attempts";
            return Outcome::retry;
        }
        if (auto replaced = platform::replace_file(temp_.path(), destination_); !replaced) {
            create_failed(replaced.error());
            return Outcome::final_error;
        }
        temp_.moved_into_place();
        log_stderr("  OK: " + std::string(name_) + " (" + megabytes(bytes_, 2) + " MB, hash verified)");
        return Outcome::done;
    }

    const HttpClient& client_;
    std::string_view url_;
    const std::filesystem::path& destination_;
    std::string_view expected_hash_;
    std::uint64_t expected_size_;
    std::vector<std::filesystem::path>& made_folders_;
    SharedUpdateStatus& status_;
    std::string_view name_;
    const DownloadPacing& pacing_;
    int number_;

    TempFile temp_;
    BackgroundSha256 sha_;
    Clock::time_point started_;
    Clock::time_point last_report_;
    std::optional<std::uint64_t> announced_;
    std::uint64_t bytes_ = 0;
    std::uint64_t since_report_ = 0;
    std::optional<Outcome> outcome_;
    std::string error_;
};

}  // namespace

std::filesystem::path download_temp_path(const std::filesystem::path& destination) {
    auto temp = destination;
    temp += ".download";
    return temp;
}

namespace {

// Deepest first, and only while empty: a folder that holds anything else
// stays.
void remove_made_folders(const std::vector<std::filesystem::path>& folders) {
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        std::error_code ec;
        std::filesystem::remove(*it, ec);
    }
}

std::expected<void, std::string> download_attempts(const HttpClient& client, std::string_view url,
                                                   const std::filesystem::path& destination,
                                                   std::string_view expected_hash, std::uint64_t expected_size,
                                                   SharedUpdateStatus& status, std::string_view name,
                                                   const DownloadPacing& pacing,
                                                   std::vector<std::filesystem::path>& made_folders) {
    log_stderr("Download START: " + std::string(url) + " -> " + peer_text(path_to_utf8(destination)));
    log_stderr("  Expected hash: " + std::string(expected_hash.substr(0, 32)));

    std::string error;
    for (int n = 1; n <= max_attempts; ++n) {
        if (n > 1) {
            const std::string attempt = std::to_string(n) + "/" + std::to_string(max_attempts);
            log_stderr("  Retry " + attempt + " for " + std::string(name));
            const bool written = status.write([&](UpdateStatus& s) {
                s.status_text = "Retrying: " + std::string(name) + " (attempt " + attempt + ")";
            });
            if (!written) return std::unexpected(std::string("update status unavailable"));
            std::this_thread::sleep_for(pacing.retry_pause);
        }
        Attempt attempt(client, url, destination, expected_hash, expected_size, status, name, pacing, n, made_folders);
        switch (attempt.run()) {
            case Outcome::done:
                return {};
            case Outcome::retry:
                error = attempt.error();
                break;
            case Outcome::final_error:
                return std::unexpected(attempt.error());
            case Outcome::status_lost:
                return std::unexpected(std::string("update status unavailable"));
        }
    }
    return std::unexpected(error);
}

}  // namespace

std::expected<void, std::string> download_file(const HttpClient& client, std::string_view url,
                                               const std::filesystem::path& destination, std::string_view expected_hash,
                                               std::uint64_t expected_size, SharedUpdateStatus& status,
                                               std::string_view name, const DownloadPacing& pacing) {
    std::vector<std::filesystem::path> made_folders;
    auto result =
        download_attempts(client, url, destination, expected_hash, expected_size, status, name, pacing, made_folders);
    if (!result) remove_made_folders(made_folders);
    return result;
}

}  // namespace vaelmoor
