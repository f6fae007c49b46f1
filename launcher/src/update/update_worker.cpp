#include "update/update_worker.hpp"

#include <algorithm>
#include <future>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/ascii.hpp"
#include "core/decimal_text.hpp"
#include "core/jobs.hpp"
#include "core/log.hpp"
#include "core/ordered_pool.hpp"
#include "core/peer_text.hpp"
#include "core/utf8.hpp"
#include "platform/file_output.hpp"
#include "update/installed_files.hpp"
#include "update/manifest.hpp"
#include "update/manifest_paths.hpp"
#include "update/ordered_downloads.hpp"
#include "update/release_version.hpp"
#include "update/self_update.hpp"
#include "update/signature.hpp"
#include "update/worker_text.hpp"

namespace vaelmoor {

namespace {

namespace fs = std::filesystem;

// Far above any real release: a news text of a few lines, a manifest of a
// few hundred thousand files. A base that sends more is treated as failed.
constexpr std::size_t news_limit = std::size_t{4} << 20;
constexpr std::size_t manifest_limit = std::size_t{64} << 20;

// Where the progress bar stands as the run goes: each stage starts at its
// fraction, the downloads fill the span up to verifying, and verifying
// fills a span of its own.
constexpr float connecting_progress = 0.05f;
constexpr float checking_progress = 0.1f;
constexpr float downloading_progress = 0.2f;
constexpr float downloads_span = 0.6f;
constexpr float verifying_progress = 0.85f;
constexpr float verifying_span = 0.1f;
constexpr float finalizing_progress = 0.98f;
constexpr float done_progress = 1.0f;

bool for_this_platform(const FileInfo& info) { return !info.platform || *info.platform == "windows"; }

// Files hashed at once, and how many results per worker may wait ahead of
// the walk (a few large files then hold up none of the others).
constexpr std::size_t max_open_checks = 16;
constexpr std::size_t check_window = 64;
// Connections to the download base at once.
constexpr std::size_t max_downloads = 16;

void write_version_json(const fs::path& install_dir, const Manifest& manifest) {
    // A failed write only means the next start compares everything again.
    (void)platform::write_whole_file(install_dir / "version.json", write_manifest_pretty(manifest));
}

// One manifest entry and where it lives in the installation, if anywhere.
struct Entry {
    std::string path;
    const FileInfo* info = nullptr;
    // The contained form of `path`, or why it may not be joined.
    std::expected<std::string, std::string> local;
};

class UpdateRun {
public:
    UpdateRun(const UpdateStatusHandle& status, const UpdateWorkerSettings& settings)
        : status_(status), settings_(settings), launcher_name_(launcher_exe_name()) {}

    void run() {
        auto install = settings_.install_dir();
        if (!install) {
            const std::string error = install.error();
            end([&](UpdateStatus& s) {
                s.status_text = "Error: " + error;
                s.error = error;
            });
            return;
        }
        install_dir_ = *install;
        log_stderr("Install dir: " + path_to_utf8(install_dir_));
        if (!progress("Connecting to update server...", connecting_progress)) return;

        HttpClientBuilder builder(settings_.timeouts);
        auto client = set_launcher_user_agent(builder).build();
        if (!client) {
            const std::string error = client.error();
            end([&](UpdateStatus& s) {
                s.status_text = "Ready to play (offline)";
                s.error = error;
                s.progress = done_progress;
            });
            return;
        }
        client_.emplace(std::move(*client));

        // The primary manifest is asked for while the news comes (one round
        // trip to the same server); without a thread to spare, after it.
        try {
            early_manifest_ = std::async(std::launch::async, [this] {
                return get_text(settings_.primary_base + "/manifest.json", manifest_limit);
            });
        } catch (const std::system_error&) {
        }
        if (!fetch_news()) return;
        if (!progress("Checking for updates...", checking_progress)) return;
        if (!fetch_manifest()) {
            end([](UpdateStatus& s) {
                s.status_text = "Ready to play (offline)";
                s.progress = done_progress;
            });
            return;
        }
        compare();
        if (game_files_.empty() && launcher_entries_.empty()) {
            end([this](UpdateStatus& s) {
                s.status_text = "Ready to play!";
                s.progress = done_progress;
                write_version_json(install_dir_, manifest_);
            });
            return;
        }
        if (!download_all()) return;
        delete_listed_files();
        if (!verify_and_repair()) return;
        remove_stale_packed_files();
        if (!record()) return;
        if (!is_dev_mode(install_dir_) && settings_.start_branding) settings_.start_branding(install_dir_);
        finish();
    }

private:
    bool write(const std::function<void(UpdateStatus&)>& change) { return status_->write(change); }

    bool progress(std::string text, float value) {
        return write([&](UpdateStatus& s) {
            s.status_text = std::move(text);
            s.progress = value;
        });
    }

    bool set_text(std::string text) {
        return write([&](UpdateStatus& s) { s.status_text = std::move(text); });
    }

    void end(const std::function<void(UpdateStatus&)>& change) {
        write([&](UpdateStatus& s) {
            change(s);
            s.finished = true;
            s.working = false;
        });
    }

    std::optional<HttpResponse> get_text(const std::string& url, std::size_t limit) {
        auto response = send(new_request(*client_, "GET", url), {.max_bytes = limit, .read_refused = false});
        if (!response || !response->success() || response->body_error) return std::nullopt;
        return std::move(*response);
    }

    bool fetch_news() {
        for (const auto* base : {&settings_.primary_base, &settings_.secondary_base}) {
            auto response = get_text(*base + "/news.txt", news_limit);
            if (!response) continue;
            auto lines = split_lines(utf8_lossy(response->body));
            return write([&](UpdateStatus& s) { s.news_lines = std::move(lines); });
        }
        return true;
    }

    // The first manifest that verifies, primary base first.
    bool fetch_manifest() {
        const std::string installed = installed_version(install_dir_);
        for (const auto* base : {&settings_.primary_base, &settings_.secondary_base}) {
            auto response = base == &settings_.primary_base && early_manifest_.valid()
                                ? early_manifest_.get()
                                : get_text(*base + "/manifest.json", manifest_limit);
            if (!response) continue;
            auto manifest = verify_manifest_signature(response->body, settings_.release_pubkey);
            if (!manifest) {
                if (base == &settings_.primary_base)
                    log_stderr("[LAUNCHER] Manifest verification error: " + manifest.error());
                continue;
            }
            // A replayed older release is signed as well; said at either base,
            // since that base would hold the players on it.
            if (auto refusal = downgrade_refusal(manifest->version, installed)) {
                log_stderr("[LAUNCHER] Manifest verification error: " + *refusal);
                continue;
            }
            manifest_ = std::move(*manifest);
            from_secondary_ = base == &settings_.secondary_base;
            for (const auto& [path, info] : manifest_.files)
                entries_.push_back({path, &info, contained_manifest_path(path)});
            return true;
        }
        return false;
    }

    // The new launcher executable beside the running one.
    fs::path update_file() const { return installed_path(install_dir_, launcher_name_ + ".update"); }

    bool is_launcher_entry(const Entry& entry) const { return ascii_iequals(entry.path, launcher_name_); }

    // The installed-file checks of the entries that `wanted` keeps, in the
    // manifest's order, hashed ahead by the workers while the walk that takes
    // them reports.
    using FileChecks = OrderedPool<InstalledFileCheck>;
    FileChecks start_checks(const std::function<bool(const Entry&)>& wanted) const {
        std::vector<const Entry*> checked;
        for (const auto& entry : entries_)
            if (wanted(entry)) checked.push_back(&entry);
        const std::size_t count = checked.size();
        const std::size_t workers = std::min(settings_.file_check_workers, max_open_checks);
        return FileChecks(count, workers, check_window * workers, [this, checked = std::move(checked)](std::size_t i) {
            const Entry& entry = *checked[i];
            // The verification pass also asks this of the manifest path as
            // given; an entry it reports is passed over like this.
            if (is_absent_legacy_executable(install_dir_, entry.path))
                return InstalledFileCheck{InstalledState::passed_over, {}};
            return check_installed_file(install_dir_, *entry.local, *entry.info);
        });
    }

    void compare() {
        if (is_dev_mode(install_dir_)) return;
        // An entry that may not be joined is needed and never checked.
        const auto checked = [](const Entry& entry) { return for_this_platform(*entry.info) && entry.local; };
        FileChecks checks = start_checks(checked);
        for (const auto& entry : entries_) {
            if (!for_this_platform(*entry.info)) continue;
            if (entry.local && !checks.take().needed()) continue;
            (is_launcher_entry(entry) ? launcher_entries_ : game_files_).push_back(&entry);
        }
    }

    void add_failure(const std::string& path) {
        // A file that fails its download and then its repair counts once.
        if (std::ranges::find(failed_, path) == failed_.end()) failed_.push_back(path);
    }

    // An entry fetched to `destination`, or not at all when its path may
    // not be joined.
    Download download_of(const Entry& entry, std::expected<fs::path, std::string> destination) const {
        return {file_address(download_base_, entry.path), std::move(destination), entry.info->hash, entry.info->size,
                peer_text(manifest_file_name(entry.path))};
    }

    Download game_file_download(const Entry& entry) const {
        if (!entry.local) return download_of(entry, std::unexpected(entry.local.error()));
        return download_of(entry, installed_path(install_dir_, *entry.local));
    }

    // The downloads run ahead on the workers, for the walk to take and tell
    // in order.
    OrderedDownloads start_downloads(std::vector<Download> downloads) const {
        const std::size_t workers = std::min(settings_.download_workers, max_downloads);
        return OrderedDownloads(*client_, settings_.pacing, std::move(downloads), workers);
    }

    // Tells one download as it happened and records its failure, logged as
    // `failed`, ": " and the error; false when the status is lost.
    bool tell(Downloaded downloaded, const Entry& entry, const std::string& failed) {
        if (!downloaded.report.replay(*status_)) return false;
        if (downloaded.error) {
            log_stderr(failed + ": " + *downloaded.error);
            add_failure(entry.path);
        }
        return true;
    }

    bool download_all() {
        const std::size_t total = game_files_.size() + launcher_entries_.size();
        log_stderr("Files to update: " + std::to_string(total) + " (" + std::to_string(game_files_.size()) +
                   " game files, " + std::to_string(launcher_entries_.size()) + " launcher)");
        for (const Entry* entry : game_files_)
            log_stderr("  Need: " + peer_text(entry->path) + " (" + megabytes(entry->info->size, 2) +
                       " MB, hash: " + entry->info->hash.substr(0, 16) + "..)");
        if (!progress("Downloading " + std::to_string(total) + " files...", downloading_progress)) return false;

        download_base_ =
            from_secondary_ ? settings_.secondary_base : manifest_.base_url.value_or(settings_.primary_base);
        log_stderr("Base URL: " + download_base_);

        const auto share = [total](std::size_t i) {
            return downloading_progress + downloads_span * static_cast<float>(i) / static_cast<float>(total);
        };
        std::vector<Download> planned;
        for (const Entry* entry : game_files_) planned.push_back(game_file_download(*entry));
        for (const Entry* entry : launcher_entries_) planned.push_back(download_of(*entry, update_file()));
        OrderedDownloads downloads = start_downloads(std::move(planned));

        for (std::size_t i = 0; i < game_files_.size(); ++i) {
            const Entry& entry = *game_files_[i];
            if (!progress("Downloading: " + peer_text(manifest_file_name(entry.path)), share(i))) return false;
            if (!tell(downloads.take(), entry, "FAILED to download " + peer_text(entry.path))) return false;
        }
        for (const Entry* entry : launcher_entries_) {
            if (!progress("Downloading launcher update...", share(game_files_.size()))) return false;
            if (!tell(downloads.take(), *entry, "FAILED to download launcher update")) return false;
        }
        return true;
    }

    void delete_listed_files() {
        for (const auto& path : manifest_.deleted_files) {
            auto local = contained_manifest_path(path);
            if (!local) {
                log_stderr("[LAUNCHER] Not deleting " + peer_text(path) + ": " + local.error());
                continue;
            }
            const auto target = installed_path(install_dir_, *local);
            // A link goes itself, dangling or not; what it points to stays.
            std::error_code ec;
            const auto type = fs::symlink_status(target, ec).type();
            if (!ec && type != fs::file_type::not_found && type != fs::file_type::directory) fs::remove(target, ec);
        }
    }

    bool verify_and_repair() {
        if (!progress("Verifying files...", verifying_progress)) return false;
        std::vector<const Entry*> repairs;
        if (!verify(repairs)) return false;
        if (repairs.empty()) return true;
        log_stderr("[LAUNCHER] " + std::to_string(repairs.size()) + " files failed verification, re-downloading...");
        std::vector<Download> planned;
        for (const Entry* entry : repairs) planned.push_back(game_file_download(*entry));
        OrderedDownloads downloads = start_downloads(std::move(planned));
        for (const Entry* entry : repairs) {
            if (!set_text("Repairing: " + peer_text(manifest_file_name(entry->path)))) return false;
            if (!tell(downloads.take(), *entry, "FAILED to repair " + peer_text(entry->path))) return false;
        }
        return true;
    }

    // The verification walk; its workers are done before any repair.
    bool verify(std::vector<const Entry*>& repairs) {
        // An entry that may not be joined already counts as failed.
        const auto checked = [this](const Entry& entry) {
            return for_this_platform(*entry.info) && !is_launcher_entry(entry) && entry.local;
        };
        FileChecks checks = start_checks(checked);
        const std::size_t n = entries_.size();
        std::size_t count = 0;
        for (const auto& entry : entries_) {
            ++count;
            if (!for_this_platform(*entry.info)) continue;
            if (count % 5 == 0 || count == n) {
                const float value =
                    verifying_progress + verifying_span * static_cast<float>(count) / static_cast<float>(n);
                if (!progress("Verifying files... (" + std::to_string(count) + "/" + std::to_string(n) + ")", value))
                    return false;
            }
            if (is_launcher_entry(entry) || !entry.local) continue;
            const auto check = checks.take();
            switch (check.state) {
                case InstalledState::passed_over:
                case InstalledState::up_to_date:
                    continue;
                case InstalledState::missing:
                    break;
                case InstalledState::unreadable:
                    log_stderr("[LAUNCHER] Verification failed for " + peer_text(entry.path) + " \u2014 " +
                               check.error);
                    break;
                case InstalledState::differs:
                    log_stderr("[LAUNCHER] Verification failed for " + peer_text(entry.path) +
                               " \u2014 hash mismatch, will re-download");
                    break;
            }
            repairs.push_back(&entry);
        }
        return true;
    }

    void remove_stale_packed_files() {
        const fs::path packed = install_dir_ / "packed";
        std::error_code ec;
        if (!fs::is_directory(packed, ec)) return;
        // A manifest may spell the folder "packed\"; both name the same file.
        std::unordered_set<std::string> listed;
        for (const auto& entry : entries_)
            if (entry.local) listed.insert(*entry.local);
        fs::directory_iterator it(packed, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& file = it->path();
            if (file.extension() != ".dat" || it->is_directory(ec)) continue;
            const std::string name = path_to_utf8(file.filename());
            if (listed.contains("packed/" + name)) continue;
            log_stderr("Removing stale file: " + name);
            std::error_code remove_error;
            fs::remove(file, remove_error);
        }
    }

    bool record() {
        if (!failed_.empty()) {
            log_stderr(
                std::to_string(failed_.size()) +
                " files FAILED \u2014 NOT saving version.json (will retry next launch): " + list_notation(failed_));
            return true;
        }
        log_stderr("All downloads and verification passed \u2014 saving version.json");
        if (!progress("Finalizing...", finalizing_progress)) return false;
        write_version_json(install_dir_, manifest_);
        return true;
    }

    void finish() {
        const bool launcher_failed = std::ranges::any_of(launcher_entries_, [this](const Entry* entry) {
            return std::ranges::find(failed_, entry->path) != failed_.end();
        });
        std::error_code ec;
        if (!launcher_entries_.empty() && !launcher_failed && fs::exists(update_file(), ec)) {
            write_self_update_batch(install_dir_);
            end([](UpdateStatus& s) {
                s.status_text = "Restart required to complete update";
                s.restart_required = true;
                s.progress = done_progress;
            });
            return;
        }
        if (!failed_.empty()) {
            const std::string text =
                std::to_string(failed_.size()) + " file(s) failed to update \u2014 will retry next launch";
            const std::string error = "Failed: " + join(failed_, ", ");
            end([&](UpdateStatus& s) {
                s.status_text = text;
                s.error = error;
                s.progress = done_progress;
            });
            return;
        }
        end([](UpdateStatus& s) {
            s.status_text = "Ready to play!";
            s.progress = done_progress;
        });
    }

    UpdateStatusHandle status_;
    const UpdateWorkerSettings& settings_;
    const std::string launcher_name_;
    fs::path install_dir_;
    std::optional<HttpClient> client_;
    std::future<std::optional<HttpResponse>> early_manifest_;
    Manifest manifest_;
    bool from_secondary_ = false;
    std::vector<Entry> entries_;  // the manifest's files, in its own order
    std::vector<const Entry*> game_files_;
    std::vector<const Entry*> launcher_entries_;
    std::string download_base_;
    std::vector<std::string> failed_;
};

}  // namespace

std::size_t default_file_check_workers() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, max_open_checks);
}

void update_worker(const UpdateStatusHandle& status, const UpdateWorkerSettings& settings) {
    UpdateRun(status, settings).run();
}

void run_update_thread(UpdateStatusHandle status, UpdateWorkerSettings settings) {
    spawn_job([status = std::move(status), settings = std::move(settings)] { update_worker(status, settings); });
}

}  // namespace vaelmoor
