/*
 * Gathers the caller's bytes into a buffer and passes each full one through a queue to a single
 * worker thread, which hashes it and returns it for reuse. One mutex guards the queue, the spare
 * buffers and the closing flag, while the hash state is used outside it, by the worker alone until
 * that thread is joined. Buffers are hashed in queue order, so the digest equals that of the bytes
 * in the order given.
 */
#include "core/background_sha256.hpp"

#include <system_error>

namespace vaelmoor {

BackgroundSha256::BackgroundSha256() {
    filling_.reserve(buffer_size);
    buffers_made_ = 1;
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Hashed in place by `update` instead.
    }
}

BackgroundSha256::~BackgroundSha256() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void BackgroundSha256::update(std::string_view bytes) {
    if (!worker_.joinable()) {
        sha_.update(bytes);
        return;
    }
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), buffer_size - filling_.size());
        filling_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (filling_.size() == buffer_size) hand_over();
    }
}

// Queues the full buffer and takes an empty one, waiting for the worker
// when every buffer is in use.
void BackgroundSha256::hand_over() {
    std::unique_lock lock(mutex_);
    queued_.push_back(std::move(filling_));
    changed_.notify_all();
    // The count includes the buffer being filled, so memory grows only while the worker lags
    // behind.
    if (spare_.empty() && buffers_made_ < buffer_count) {
        ++buffers_made_;
        filling_ = std::string();
        filling_.reserve(buffer_size);
        return;
    }
    changed_.wait(lock, [this] { return !spare_.empty(); });
    filling_ = std::move(spare_.back());
    spare_.pop_back();
    filling_.clear();
}

void BackgroundSha256::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
        // Closing ends the loop only once the queue is drained, so no queued bytes are lost.
        if (queued_.empty()) return;
        std::string buffer = std::move(queued_.front());
        queued_.pop_front();
        // Hashing runs unlocked, so the caller can queue more meanwhile.
        lock.unlock();
        sha_.update(buffer);
        lock.lock();
        spare_.push_back(std::move(buffer));
        changed_.notify_all();
    }
}

Sha256Digest BackgroundSha256::finish() {
    if (worker_.joinable()) {
        {
            std::unique_lock lock(mutex_);
            // The last buffer may be partly filled or empty; an empty one adds nothing to the
            // hash.
            queued_.push_back(std::move(filling_));
            closing_ = true;
        }
        changed_.notify_all();
        worker_.join();
        filling_.clear();
    }
    return sha_.finish();
}

}  // namespace vaelmoor
