#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ordered_pool.hpp"
#include "net/http_client.hpp"
#include "update/download.hpp"

namespace vaelmoor {

// One file to fetch.
struct Download {
    std::string url;
    // Where it goes, or why it may not be fetched at all.
    std::expected<std::filesystem::path, std::string> destination;
    std::string hash;
    std::uint64_t size = 0;
    std::string name;  // shown in its messages
};

// What one download told, kept for its turn, and its error if it failed.
struct Downloaded {
    DownloadReport report;
    std::optional<std::string> error;
};

// Runs downloads ahead on a few workers, each on a connection of its own and
// into a temporary file of its own, and hands them back strictly in the
// order given, so a caller that tells each as it takes it tells what a plain
// loop would. Two downloads that write the same file (or one writes where
// the other keeps its temporary file) run in their given order, never at
// once. With one worker, `take` runs each download itself.
class OrderedDownloads {
public:
    OrderedDownloads(const HttpClient& client, const DownloadPacing& pacing, std::vector<Download> downloads,
                     std::size_t workers);

    // The next download in order, waiting for it. Call it at most once per
    // download.
    Downloaded take() { return pool_.take(); }

private:
    Downloaded run(std::size_t index);
    void wait_for(std::size_t index);
    void mark_done(std::size_t index);

    const HttpClient& client_;
    const DownloadPacing& pacing_;
    const std::vector<Download> downloads_;
    // For each download, the earlier ones that must end before it starts.
    std::vector<std::vector<std::size_t>> after_;
    DownloadFolders folders_;
    std::mutex done_mutex_;
    std::condition_variable done_changed_;
    std::vector<bool> done_;
    // Last, so that its threads are joined before anything they use goes.
    OrderedPool<Downloaded> pool_;
};

}  // namespace vaelmoor
