/*
 * Checks the channel and the job launcher together, since jobs report their results by sending
 * through a channel. try_receive returns an empty optional when nothing is queued, so each test
 * that waits for another thread has to poll it. Values come out in the order one sender put them
 * in, while values of different senders may mix.
 */
#include "core/channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/jobs.hpp"

namespace vaelmoor {
namespace {

TEST(Channel, KeepsTheOrderOfSends) {
    auto [sender, receiver] = make_channel<int>();
    EXPECT_FALSE(receiver.try_receive());
    for (int i = 0; i < 5; ++i) sender.send(i);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(receiver.try_receive(), i);
    EXPECT_FALSE(receiver.try_receive());
}

TEST(Channel, SendAfterTheReceiverIsGoneIsDropped) {
    auto [sender, receiver] = make_channel<std::shared_ptr<int>>();
    auto value = std::make_shared<int>(7);
    sender.send(value);
    { auto gone = std::move(receiver); }
    // The queued value was discarded with the receiver, and a later send
    // neither fails nor keeps its value alive.
    EXPECT_EQ(value.use_count(), 1);
    // With no receiver left, send must also let go of its own copy, so the count is back at 1
    // right after the call.
    sender.send(value);
    EXPECT_EQ(value.use_count(), 1);
}

TEST(Channel, ManySendersEachKeepTheirOwnOrder) {
    auto [sender, receiver] = make_channel<std::pair<int, int>>();
    constexpr int senders = 8, per_sender = 1000;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([s, copy = sender] {
            for (int i = 0; i < per_sender; ++i) copy.send({s, i});
        });
    // next[s] is the value expected next from sender s. Only the order within one sender is
    // checked, because the threads interleave freely.
    std::vector<int> next(senders, 0);
    int received = 0;
    while (received < senders * per_sender) {
        if (auto v = receiver.try_receive()) {
            ASSERT_EQ(v->second, next[v->first]++);
            ++received;
        }
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(receiver.try_receive());
}

TEST(Jobs, RunsTheJobOnAThreadOfItsOwn) {
    auto [sender, receiver] = make_channel<std::thread::id>();
    spawn_job([sender] { sender.send(std::this_thread::get_id()); });
    std::optional<std::thread::id> id;
    while (!(id = receiver.try_receive())) std::this_thread::yield();
    EXPECT_NE(*id, std::this_thread::get_id());
}

TEST(Jobs, TakesWorkThatCanOnlyBeMoved) {
    auto [sender, receiver] = make_channel<int>();
    // The closure owns a unique_ptr and so cannot be copied; spawn_job must accept and run it by
    // moving alone.
    spawn_job([owned = std::make_unique<int>(7), sender] { sender.send(*owned); });
    std::optional<int> value;
    while (!(value = receiver.try_receive())) std::this_thread::yield();
    EXPECT_EQ(*value, 7);
}

}  // namespace
}  // namespace vaelmoor
