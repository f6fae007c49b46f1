#include "update/self_update.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;

TEST(SelfUpdateScript, IsTheEightLinesWithNamesInItsFolderAndDoubledPercentSigns) {
    const std::string d = "100%% Vaelmoor";
    const std::string expected =
        "@echo off\n"
        "echo Updating the Vaelmoor launcher...\n"
        "timeout /t 2 /nobreak >nul\n"
        "if exist \"" +
        d + ".exe.old\" del /f \"" + d +
        ".exe.old\"\n"
        "if exist \"" +
        d + ".exe\" move /y \"" + d + ".exe\" \"" + d +
        ".exe.old\"\n"
        "if exist \"" +
        d + ".exe.update\" move /y \"" + d + ".exe.update\" \"" + d +
        ".exe\"\n"
        "if exist \"" +
        d + ".exe\" start \"\" \"" + d +
        ".exe\"\n"
        "del /f \"update_launcher.bat\"\n";
    EXPECT_EQ(self_update_script("100% Vaelmoor.exe"), expected);
}

TEST(SelfUpdateScript, IsWrittenForTheRunningLauncherWithoutCarriageReturnsOrMark) {
    test::TempDir dir;
    test::write_file(dir / "update_launcher.bat", "an older, longer script that must go entirely\r\n");
    write_self_update_batch(dir.path());
    const std::string written = test::read_file(dir / "update_launcher.bat");
    EXPECT_EQ(written, self_update_script(launcher_exe_name()));
    EXPECT_NE(written.find(" \"" + launcher_exe_name() + ".update\""), std::string::npos);
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_TRUE(written.starts_with("@echo off\n"));
    EXPECT_TRUE(written.ends_with("del /f \"update_launcher.bat\"\n"));
}

TEST(SelfUpdateScript, AFolderThatCannotTakeItIsQuietlyLeft) {
    test::TempDir dir;
    write_self_update_batch(dir / "missing");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// "cmd" from the program search: the stand-in on PATH records what it got.
class StartSelfUpdate : public ::testing::Test {
protected:
    std::optional<std::vector<std::string>> wait_for_record(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(record)) {
                std::vector<std::string> lines;
                std::istringstream in(test::read_file(record));
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                return lines;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    test::TempDir dir;
    std::filesystem::path record = dir / "cmd-record.txt";
    test::EnvGuard path{"PATH", std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH")};
    test::EnvGuard record_env{"VAELMOOR_CMD_RECORD", record.string()};
};

TEST_F(StartSelfUpdate, StartsTheInterpreterOnTheScriptInTheInstallationFolder) {
    const auto install = dir / "Vaelmoor Quenmark";
    std::filesystem::create_directories(install);
    write_self_update_batch(install);

    start_self_update(install);
    const auto lines = wait_for_record(10s);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{install.string(), "/C", (install / "update_launcher.bat").string()}));
}

TEST_F(StartSelfUpdate, WithoutAScriptNothingIsStarted) {
    start_self_update(dir.path());
    EXPECT_FALSE(wait_for_record(500ms));
}

}  // namespace
}  // namespace vaelmoor
