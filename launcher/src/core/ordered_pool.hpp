#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vaelmoor {

// Runs job(0) to job(count - 1) on a few threads of its own and hands the
// results back strictly in that order, so that a caller that reports as it
// takes them reports exactly what a plain loop would. The jobs must not
// report anything themselves.
//
// Each thread runs one job at a time, and no job starts more than `window`
// places ahead of the result the caller waits for: whatever `count` is, at
// most `workers` jobs run and `window` results wait at once. With one worker
// or none, or when no thread can be started, `take` runs each job itself on
// the caller's thread. The destructor lets running jobs finish, starts no
// other, and joins every thread.
template <typename Result>
class OrderedPool {
public:
    using Job = std::function<Result(std::size_t)>;

    OrderedPool(std::size_t count, std::size_t workers, std::size_t window, Job job)
        : count_(count), job_(std::move(job)), slots_(std::max<std::size_t>(window, 1)) {
        const std::size_t threads = std::min(workers, count);
        if (threads <= 1) return;
        threads_.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // the ones started do the work; none: `take` does
            }
        }
    }

    ~OrderedPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        claimable_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // The result of the next job in order, waiting for it; what the job threw
    // is thrown here. Call it at most `count` times.
    Result take() {
        if (threads_.empty()) return job_(taken_++);
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[taken_ % slots_.size()];
        ready_.wait(lock, [&] { return slot.result || slot.failure; });
        const std::exception_ptr failure = std::exchange(slot.failure, nullptr);
        std::optional<Result> result = std::exchange(slot.result, std::nullopt);
        ++taken_;
        lock.unlock();
        claimable_.notify_one();  // one more job may start
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }

private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            claimable_.wait(lock,
                            [this] { return stopping_ || claimed_ == count_ || claimed_ < taken_ + slots_.size(); });
            if (stopping_ || claimed_ == count_) return;
            const std::size_t index = claimed_++;
            lock.unlock();
            Slot done;
            try {
                done.result.emplace(job_(index));
            } catch (...) {
                done.failure = std::current_exception();
            }
            lock.lock();
            slots_[index % slots_.size()] = std::move(done);
            ready_.notify_one();
        }
    }

    const std::size_t count_;
    const Job job_;
    std::mutex mutex_;
    std::condition_variable claimable_;  // a job may start, or the pool stops
    std::condition_variable ready_;      // a result is in its slot
    std::vector<Slot> slots_;            // result i waits in slot i % size
    std::size_t claimed_ = 0;
    std::size_t taken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vaelmoor
