#include "update/ordered_downloads.hpp"

#include <unordered_map>

#include "core/ascii.hpp"
#include "core/utf8.hpp"

namespace vaelmoor {

namespace {

// Results that may wait ahead of the walk per worker: a slow file, or one
// that pauses before a retry, then holds up none of the others.
constexpr std::size_t window_per_worker = 8;

// One spelling for the names a case-insensitive file system takes as one.
std::string file_key(const std::filesystem::path& path) {
    std::string key = path_to_utf8(path.lexically_normal());
    for (char& c : key) c = ascii_lower(c);
    return key;
}

std::vector<std::vector<std::size_t>> ordering(const std::vector<Download>& downloads) {
    std::vector<std::vector<std::size_t>> after(downloads.size());
    std::unordered_map<std::string, std::size_t> last_writer;
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        if (!downloads[i].destination) continue;
        const auto& destination = *downloads[i].destination;
        for (const auto& file : {destination, download_temp_path(destination)}) {
            const auto [it, first] = last_writer.try_emplace(file_key(file), i);
            if (first) continue;
            after[i].push_back(it->second);
            it->second = i;
        }
    }
    return after;
}

}  // namespace

OrderedDownloads::OrderedDownloads(const HttpClient& client, const DownloadPacing& pacing,
                                   std::vector<Download> downloads, std::size_t workers)
    : client_(client),
      pacing_(pacing),
      downloads_(std::move(downloads)),
      after_(ordering(downloads_)),
      done_(downloads_.size(), false),
      pool_(downloads_.size(), workers, window_per_worker * workers, [this](std::size_t i) { return run(i); }) {}

Downloaded OrderedDownloads::run(std::size_t index) {
    // Every earlier download was claimed before this one, so it runs or has
    // ended and waits for nothing later: no wait here can close a circle.
    for (const std::size_t earlier : after_[index]) wait_for(earlier);
    struct MarkDone {
        OrderedDownloads& self;
        std::size_t index;
        ~MarkDone() { self.mark_done(index); }
    } mark{*this, index};

    const Download& download = downloads_[index];
    Downloaded downloaded;
    if (!download.destination) {
        downloaded.error = download.destination.error();
        return downloaded;
    }
    auto result = download_file(client_, download.url, *download.destination, download.hash, download.size,
                                downloaded.report, folders_, download.name, pacing_);
    if (!result) downloaded.error = std::move(result.error());
    return downloaded;
}

void OrderedDownloads::wait_for(std::size_t index) {
    std::unique_lock lock(done_mutex_);
    done_changed_.wait(lock, [&] { return done_[index]; });
}

void OrderedDownloads::mark_done(std::size_t index) {
    {
        std::lock_guard lock(done_mutex_);
        done_[index] = true;
    }
    done_changed_.notify_all();
}

}  // namespace vaelmoor
