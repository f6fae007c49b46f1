/*
 * Checks the status record that the update worker writes and other threads read: its starting
 * values, sharing between handles, and what happens when a writer throws. Readers get a copy
 * through snapshot, and writers pass a function that runs under the lock.
 */
#include "update/update_status.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vaelmoor {
namespace {

TEST(UpdateStatus, StartsCheckingWithTheBuiltInNews) {
    const auto status = make_update_status()->snapshot();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status_text, "Checking for updates...");
    const std::vector<std::string> news{
        "Welcome to Vaelmoor: Quenmark!",
        "",
        "Recent Updates:",
        "\xE2\x80\xA2 Time of day lighting system",
        "\xE2\x80\xA2 Light-emitting objects (torches, lamps)",
        "\xE2\x80\xA2 Improved chat with scrolling and bubbles",
        "\xE2\x80\xA2 Status messages in sidebar",
        "\xE2\x80\xA2 Network stability improvements",
        "\xE2\x80\xA2 Performance optimizations",
    };
    EXPECT_EQ(status->news_lines, news);
    EXPECT_FALSE(status->error);
    EXPECT_EQ(status->progress, 0.0f);
    EXPECT_FALSE(status->finished);
    EXPECT_TRUE(status->working);
    EXPECT_FALSE(status->restart_required);
}

TEST(UpdateStatus, WritesAreSeenBySnapshotsOfAnotherHandle) {
    auto writer = make_update_status();
    // Copying the handle shares the record, so a write through one is visible through the other.
    UpdateStatusHandle reader = writer;
    ASSERT_TRUE(writer->write([](UpdateStatus& s) {
        s.status_text = "Ready to play!";
        s.progress = 1.0f;
    }));
    EXPECT_EQ(reader->snapshot()->status_text, "Ready to play!");
    EXPECT_EQ(reader->snapshot()->progress, 1.0f);
}

// The failed writer had already set "half". Poisoning keeps readers from taking that half-done
// state for a real one.
TEST(UpdateStatus, AWriterThatFailsUnderTheLockPoisonsTheRecord) {
    auto status = make_update_status();
    EXPECT_FALSE(status->write([](UpdateStatus& s) {
        s.status_text = "half";
        throw std::runtime_error("writer failed");
    }));
    EXPECT_TRUE(status->poisoned());
    EXPECT_FALSE(status->snapshot());
    bool ran = false;
    // Later writes are refused before their function runs, so ran stays false.
    EXPECT_FALSE(status->write([&](UpdateStatus&) { ran = true; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vaelmoor
