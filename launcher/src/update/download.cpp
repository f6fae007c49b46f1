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
            std::string_view expected_hash, std::uint64_t expected_size, DownloadReport& report, std::string_view name,
            const DownloadPacing& pacing, int number, DownloadFolders& folders, DownloadFolders::Hold& hold)
        : client_(client),
          url_(url),
          destination_(destination),
          expected_hash_(expected_hash),
          expected_size_(expected_size),
          folders_(folders),
          hold_(hold),
          report_(report),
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

    void fail(const std::string& reason) { report_.log("  FAIL: " + reason); }

    BodyFlow stop_with(Outcome outcome, std::string error) {
        outcome_ = outcome;
        error_ = std::move(error);
        return BodyFlow::stop;
    }

    bool set_status(std::string text) { return report_.status_text(std::move(text)); }

    BodyFlow on_head(const HttpResponseHead& head) {
        const std::string status = http_status_text(head.status);
        report_.log("  HTTP " + status + " (connect took " + fixed_decimals(seconds_since(started_), 1) + "s)");
        if (!head.success()) {
            fail("HTTP " + status + " downloading " + std::string(name_) + " (" + attempt_text() + ")");
            return stop_with(Outcome::retry, "HTTP " + status);
        }
        announced_ = head.content_length;
        if (announced_) report_.log("  Content-Length: " + megabytes(*announced_, 2) + " MB");
        if (announced_ && *announced_ > expected_size_) return too_long(*announced_);

        // The folder is made before the body arrives, because the body is
        // written beside the destination as it comes.
        const auto folder = destination_.parent_path();
        std::expected<platform::OutputFile, std::string> file = std::unexpected(std::string());
        const std::error_code ec =
            folders_.make(folder, hold_, [&] { file = platform::OutputFile::create(temp_.path()); });
        if (ec) {
            fail("Could not create directory " + path_to_utf8(folder) + ": " + ec.message());
            return stop_with(Outcome::final_error, "Failed to create dir: " + ec.message());
        }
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
            report_.log("  Progress: " + fixed_decimals(done, 1) + " MB at " + speed + " MB/s");
            return true;
        }
        const double total = mb(*announced_);
        const double percent = total > 0 ? done / total * 100.0 : 100.0;
        report_.log("  Progress: " + fixed_decimals(done, 1) + "/" + fixed_decimals(total, 1) + " MB (" +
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
        report_.log("  Downloaded " + megabytes(bytes_, 2) + " MB in " + fixed_decimals(seconds, 1) + "s (" +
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
        report_.log("  OK: " + std::string(name_) + " (" + megabytes(bytes_, 2) + " MB, hash verified)");
        return Outcome::done;
    }

    const HttpClient& client_;
    std::string_view url_;
    const std::filesystem::path& destination_;
    std::string_view expected_hash_;
    std::uint64_t expected_size_;
    DownloadFolders& folders_;
    DownloadFolders::Hold& hold_;
    DownloadReport& report_;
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

std::expected<void, std::string> download_attempts(const HttpClient& client, std::string_view url,
                                                   const std::filesystem::path& destination,
                                                   std::string_view expected_hash, std::uint64_t expected_size,
                                                   DownloadReport& report, DownloadFolders& folders,
                                                   DownloadFolders::Hold& hold, std::string_view name,
                                                   const DownloadPacing& pacing) {
    report.log("Download START: " + std::string(url) + " -> " + peer_text(path_to_utf8(destination)));
    report.log("  Expected hash: " + std::string(expected_hash.substr(0, 32)));

    std::string error;
    for (int n = 1; n <= max_attempts; ++n) {
        if (n > 1) {
            const std::string attempt = std::to_string(n) + "/" + std::to_string(max_attempts);
            report.log("  Retry " + attempt + " for " + std::string(name));
            if (!report.status_text("Retrying: " + std::string(name) + " (attempt " + attempt + ")"))
                return std::unexpected(std::string("update status unavailable"));
            std::this_thread::sleep_for(pacing.retry_pause);
        }
        Attempt attempt(client, url, destination, expected_hash, expected_size, report, name, pacing, n, folders, hold);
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

DownloadReport::DownloadReport(SharedUpdateStatus& status) : live_(&status) {}

void DownloadReport::log(std::string line) {
    if (live_) {
        log_stderr(line);
        return;
    }
    kept_.push_back({false, std::move(line)});
}

bool DownloadReport::status_text(std::string text) {
    if (!live_) {
        kept_.push_back({true, std::move(text)});
        return true;
    }
    return live_->write([&text](UpdateStatus& s) { s.status_text = std::move(text); });
}

bool DownloadReport::replay(SharedUpdateStatus& status) {
    for (auto& told : kept_) {
        if (!told.is_status) {
            log_stderr(told.text);
            continue;
        }
        if (!status.write([&told](UpdateStatus& s) { s.status_text = std::move(told.text); })) return false;
    }
    kept_.clear();
    return true;
}

std::error_code DownloadFolders::make(const std::filesystem::path& folder, Hold& hold,
                                      const std::function<void()>& then) {
    std::lock_guard lock(mutex_);
    if (!hold.taken) {
        hold.taken = true;
        // Up to the first folder that was there before any download made it.
        for (auto p = folder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
            std::error_code ec;
            if (!holders_.contains(p) && std::filesystem::exists(p, ec)) break;
            ++holders_[p];
            hold.folders.push_back(p);
        }
    }
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (!ec) then();
    return ec;
}

void DownloadFolders::release(Hold& hold) {
    std::lock_guard lock(mutex_);
    // Deepest first, and only while empty: a folder that holds anything else
    // stays.
    for (const auto& folder : hold.folders) {
        const auto it = holders_.find(folder);
        if (--it->second > 0) continue;
        holders_.erase(it);
        std::error_code ec;
        std::filesystem::remove(folder, ec);
    }
    hold = {};
}

std::expected<void, std::string> download_file(const HttpClient& client, std::string_view url,
                                               const std::filesystem::path& destination, std::string_view expected_hash,
                                               std::uint64_t expected_size, DownloadReport& report,
                                               DownloadFolders& folders, std::string_view name,
                                               const DownloadPacing& pacing) {
    DownloadFolders::Hold hold;
    auto result =
        download_attempts(client, url, destination, expected_hash, expected_size, report, folders, hold, name, pacing);
    folders.release(hold);
    return result;
}

std::expected<void, std::string> download_file(const HttpClient& client, std::string_view url,
                                               const std::filesystem::path& destination, std::string_view expected_hash,
                                               std::uint64_t expected_size, SharedUpdateStatus& status,
                                               std::string_view name, const DownloadPacing& pacing) {
    DownloadReport report(status);
    DownloadFolders folders;
    return download_file(client, url, destination, expected_hash, expected_size, report, folders, name, pacing);
}

}  // namespace vaelmoor
