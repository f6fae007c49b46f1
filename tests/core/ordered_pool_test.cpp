/*
 * Checks a pool that runs numbered jobs on several threads and hands out their results in job
 * order, one for each take. The number of workers limits how many jobs run at once, and the window
 * limits how far jobs may run ahead of the results taken.
 */
#include "core/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;

// Jobs of uneven length, so that later ones often finish first.
void uneven_pause(std::size_t i) { std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 13 * 150)); }

TEST(OrderedPool, ResultsComeInOrderWithinTheBounds) {
    struct Case {
        std::size_t count, workers, window;
    };
    // These include a window of 1, more workers than jobs, and no jobs at all.
    const Case cases[] = {{200, 8, 32}, {200, 3, 3}, {50, 16, 1}, {5, 16, 64}, {0, 4, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, window " + std::to_string(c.window));
        std::atomic<std::size_t> running{0}, most_running{0}, started{0}, taken{0};
        std::atomic<bool> too_far_ahead{false};
        // The pool is declared after the counters its jobs refer to, so it is destroyed before
        // them.
        OrderedPool<std::string> pool(c.count, c.workers, c.window, [&](std::size_t i) {
            started++;
            // `taken` trails the pool's own count by at most the one take under way.
            if (i > taken + c.window) too_far_ahead = true;
            const std::size_t now = ++running;
            // Raises the maximum to now without a lock. A failed exchange reloads m, and the loop
            // ends once m is at least now.
            for (std::size_t m = most_running; now > m && !most_running.compare_exchange_weak(m, now);) {
            }
            // Job 6 sleeps 12 * 150 = 1800 microseconds and job 7 only 150, so job 7 can finish
            // first.
            uneven_pause(i);
            --running;
            return "job " + std::to_string(i);
        });
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(pool.take(), "job " + std::to_string(i));
            ++taken;
        }
        EXPECT_EQ(started, c.count);
        EXPECT_LE(most_running, c.workers);
        EXPECT_FALSE(too_far_ahead);
    }
}

TEST(OrderedPool, OneWorkerRunsEachJobInTakeOnTheCallersThread) {
    // Needs no lock, because with one worker the jobs run on this thread.
    std::vector<std::thread::id> threads;
    OrderedPool<std::size_t> pool(3, 1, 8, [&](std::size_t i) {
        threads.push_back(std::this_thread::get_id());
        return i * 10;
    });
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(threads.empty());  // nothing runs ahead
    EXPECT_EQ(pool.take(), 0u);
    EXPECT_EQ(pool.take(), 10u);
    // Two entries and not three: the last job was never taken, so it never ran.
    EXPECT_EQ(threads, std::vector<std::thread::id>(2, std::this_thread::get_id()));
}

TEST(OrderedPool, AJobsExceptionIsThrownWhereItsResultIsTaken) {
    OrderedPool<int> pool(4, 4, 4, [](std::size_t i) {
        if (i == 2) throw std::runtime_error("job 2 failed");
        return static_cast<int>(i);
    });
    EXPECT_EQ(pool.take(), 0);
    EXPECT_EQ(pool.take(), 1);
    try {
        pool.take();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "job 2 failed");
    }
    // The failed job used up its own turn only, so the next take gives job 3.
    EXPECT_EQ(pool.take(), 3);
}

TEST(OrderedPool, LeftEarlyItStartsNoMoreJobsAndJoins) {
    std::atomic<std::size_t> started{0};
    {
        OrderedPool<int> pool(1000, 4, 8, [&](std::size_t) {
            ++started;
            std::this_thread::sleep_for(1ms);
            return 0;
        });
        pool.take();
    }
    const std::size_t at_end = started;
    // One result was taken and the window is 8, so at most 9 of the 1000 jobs may have started.
    EXPECT_LE(at_end, 1u + 8u);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(started, at_end);  // no thread of the pool is left running jobs
}

}  // namespace
}  // namespace vaelmoor
