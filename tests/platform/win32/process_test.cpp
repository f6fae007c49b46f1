// Real child processes under the system's own rules: the command line as
// Windows quotes it, the working folder, the hidden runs and their exit codes.

#include "platform/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/files.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

const fs::path report_child = fs::path(VAELMOOR_TEST_PROGRAMS_DIR) / "report_child.exe";

class ChildReport : public ::testing::Test {
protected:
    // The lines the child wrote, once it has ended.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(test::read_file(report));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    test::TempDir dir;
    fs::path report = dir / "report.txt";
    test::EnvGuard report_env{"VAELMOOR_CHILD_REPORT", platform::path_text(report)};
};

TEST_F(ChildReport, ArgumentsReachTheChildExactlyAsGiven) {
    const std::vector<std::string> args = {"plain",
                                           "with space",
                                           "",
                                           R"(quote"inside)",
                                           R"(trailing\)",
                                           R"(back\\slashes\\"quoted)",
                                           R"(C:\Program Files (x86)\Vaelmoor\)",
                                           "tab\there",
                                           "caf\xC3\xA9 \xD0\xB6",
                                           "&|<>^%PATH%"};
    auto child = platform::spawn_process(report_child, args);
    ASSERT_TRUE(child) << child.error();
    ASSERT_EQ(child->wait(), 0);
    const auto seen = lines();
    ASSERT_EQ(seen.size(), args.size() + 2);
    EXPECT_THAT(std::vector<std::string>(seen.begin() + 1, seen.end() - 1), ElementsAreArray(args));
}

TEST_F(ChildReport, TheChildRunsInTheGivenFolder) {
    const fs::path folder = dir.path() / fs::path(u8"Vaelmoor (x86) & caf\u00E9");
    fs::create_directories(folder);
    platform::SpawnOptions options;
    options.working_dir = folder;
    auto child = platform::spawn_process(report_child, {}, options);
    ASSERT_TRUE(child) << child.error();
    ASSERT_EQ(child->wait(), 0);
    EXPECT_EQ(fs::path(std::u8string(reinterpret_cast<const char8_t*>(lines().at(0).c_str()))), folder);
}

TEST_F(ChildReport, AHiddenRunGetsAnEmptyInputAndGivesItsExitCode) {
    for (const int code : {0, 1, 3, 255}) {
        test::EnvGuard exit_env("VAELMOOR_CHILD_EXIT", std::to_string(code));
        const auto result = platform::run_hidden_and_wait(report_child, {"hidden"});
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, code);
        EXPECT_EQ(lines().back(), "stdin:");
    }
}

TEST(HiddenRun, TheCommandProcessorFromTheProgramSearchGivesItsExitCode) {
    const auto result = platform::run_hidden_and_wait("cmd", {"/C", "exit 7"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, 7);
}

TEST(HiddenRun, AProgramThatCannotBeFoundIsAnError) {
    const auto result = platform::run_hidden_and_wait("vaelmoor-no-such-program", {});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), ::testing::HasSubstr("(os error 2)"));
}

TEST_F(ChildReport, DroppingTheHandleLetsTheChildRunOn) {
    { ASSERT_TRUE(platform::spawn_process(report_child, {"unwaited"})); }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(report));
    EXPECT_EQ(lines().at(1), "unwaited");
}

}  // namespace
}  // namespace vaelmoor
