/*
 * Checks that each call of log_stderr writes its text and one line end as a single unit, also when
 * many threads write at once. Standard error is captured for the length of each test and then
 * compared.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

TEST(LogStderr, WritesTheTextAndOneLineEnd) {
    test::StderrCapture capture;
    log_stderr("[LAUNCHER] hello");
    log_stderr("");
    EXPECT_EQ(capture.text(), "[LAUNCHER] hello\n\n");
}

// Lines far longer than a pipe's atomic write, from many threads at once.
TEST(LogStderr, LinesFromManyThreadsNeverInterleave) {
    constexpr int threads = 12;
    constexpr int lines_per_thread = 200;
    test::StderrCapture capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            // Letter and length both depend on the thread, so a line that was cut or mixed with
            // another cannot match any expected one.
            const std::string body(9000 + t, static_cast<char>('a' + t));
            for (int i = 0; i < lines_per_thread; ++i) log_stderr("[T" + std::to_string(t) + "] " + body);
        });
    }
    for (auto& w : writers) w.join();

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * lines_per_thread));
    for (const auto& line : lines) {
        const auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos);
        // For "[T11] " the space is at 5, so the piece is "11]", and stoi stops at the bracket.
        const int t = std::stoi(line.substr(2, space - 2));
        ASSERT_EQ(line, "[T" + std::to_string(t) + "] " + std::string(9000 + t, static_cast<char>('a' + t)));
    }
}

}  // namespace
}  // namespace vaelmoor
