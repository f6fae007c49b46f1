#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/sha256.hpp"

namespace vaelmoor {

// SHA-256 computed on a thread of its own while the caller goes on, so that
// hashing a large download overlaps with receiving it. The caller's bytes
// are copied into at most eight 1 MiB buffers; `update` waits while all of
// them are queued. When no thread can be started it hashes in place.
class BackgroundSha256 {
public:
    BackgroundSha256();
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void update(std::string_view bytes);
    // The digest of everything given; call once.
    Sha256Digest finish();

private:
    static constexpr std::size_t buffer_size = std::size_t(1) << 20;
    static constexpr std::size_t buffer_count = 8;

    void hand_over();
    void run();

    Sha256 sha_;
    std::string filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queued_;
    std::vector<std::string> spare_;
    std::size_t buffers_made_ = 0;
    bool closing_ = false;
    std::thread worker_;
};

}  // namespace vaelmoor
