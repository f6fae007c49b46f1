// The hand-over from an old-named launcher, with real processes: a copy of the
// built launcher beside a stand-in "Vaelmoor.exe" that records how it was
// started.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/process_run.hpp"
#include "support/stand_in.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

// A shell script padded with a trailing comment to exactly `size` bytes.
void write_recording_launcher(const fs::path& path, std::size_t size) {
    // Each file is written under a .tmp name and then renamed, so a reader never sees it half
    // written. "cwd" is renamed last, so once it exists "args" is complete too. The script exits
    // before the final "#", so the shell never runs the padding.
    std::string script =
        "#!/bin/sh\n"
        "pwd > \"$RECORD_DIR/cwd.tmp\"\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD_DIR/args.tmp\"\n"
        "mv \"$RECORD_DIR/args.tmp\" \"$RECORD_DIR/args\"; mv \"$RECORD_DIR/cwd.tmp\" \"$RECORD_DIR/cwd\"\n"
        "exit 0\n#";
    // The 1 leaves room for the closing newline: n bytes of script, size - n - 1 of padding and 1
    // newline make exactly `size`. `size` must be larger than the script, or the unsigned
    // subtraction wraps round.
    script.append(size - script.size() - 1, 'p');
    script.push_back('\n');
    test::write_file(path, script);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(fs::file_size(path), size);
}

bool wait_for(const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last look, for a file that appeared during the final sleep.
    return fs::exists(path);
}

class HandOver : public ::testing::Test {
protected:
    void install_launcher_as(const std::string& name) {
        launcher_ = install_ / name;
        fs::create_directories(install_.path());
        fs::copy_file(VAELMOOR_LAUNCHER_PATH, launcher_);
    }

    // No display: a launcher that does not hand over fails to open its
    // window and ends at once with "Error: ". Its branding migration stays in
    // the sandbox.
    test::RunResult run(const std::vector<std::string>& args, std::optional<std::string> dev = std::nullopt) {
        auto env = test::migration_sandbox_env(sandbox_.path(), VAELMOOR_TEST_PROGRAMS_DIR);
        env.insert(env.end(), {{"OVYX_DEV", std::move(dev)},
                               {"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"RECORD_DIR", record_.path().string()}});
        return test::run_program(launcher_, args, env);
    }

    // The launcher carried on to its window, which cannot open without a
    // display, and started nothing.
    void expect_carried_on_without_hand_over(const test::RunResult& result) {
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_TRUE(result.stderr_text.starts_with("Error: ")) << result.stderr_text;
        // A launcher started by mistake would run as a process of its own and might record only
        // after this one has ended, so it gets a moment before its absence counts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(record_ / "args"));
    }

    test::TempDir install_;
    test::TempDir record_;
    test::TempDir sandbox_;
    fs::path launcher_;
};

TEST_F(HandOver, OldNameInCapitalsStartsALargeEnoughCurrentLauncherWithTheSameArguments) {
    install_launcher_as("OVYX-LAUNCHER.EXE");
    write_recording_launcher(install_ / "Vaelmoor.exe", 1'000'001);
    // The space and the empty argument would show any joining or re-splitting on the way; the
    // empty one comes out as the blank line in "args".
    const std::vector<std::string> args{"--first", "two words", "", "--last=x"};

    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "");
    ASSERT_TRUE(wait_for(record_ / "cwd", std::chrono::seconds(20)));
    EXPECT_EQ(test::read_file(record_ / "args"), "--first\ntwo words\n\n--last=x\n");
    std::string cwd = test::read_file(record_ / "cwd");
    if (cwd.ends_with('\n')) cwd.pop_back();
    // Both sides are resolved, since `pwd` may spell the same folder differently where a symbolic
    // link is involved.
    EXPECT_EQ(fs::canonical(cwd), fs::canonical(install_.path()));
}

// With the 1'000'001 bytes of the test above, this pins the limit: the size must be over a
// million, not equal to it.
TEST_F(HandOver, CurrentLauncherOfExactlyAMillionBytesIsNotStarted) {
    install_launcher_as("ovyx-launcher.exe");
    write_recording_launcher(install_ / "Vaelmoor.exe", 1'000'000);

    expect_carried_on_without_hand_over(run({"--x"}));
}

TEST_F(HandOver, NoCurrentLauncherBesideTheOldOneCarriesOn) {
    install_launcher_as("ovyx-launcher.exe");
    expect_carried_on_without_hand_over(run({}));
}

TEST_F(HandOver, ALauncherAlreadyNamedVaelmoorNeverStartsAnother) {
    install_launcher_as("Vaelmoor.exe");
    // Large enough to be started, so only the launcher's own name can be what prevents it.
    write_recording_launcher(install_ / "ovyx-launcher.exe", 1'000'001);
    expect_carried_on_without_hand_over(run({"--x"}));
}

TEST_F(HandOver, DevelopmentModeSkipsTheHandOver) {
    install_launcher_as("ovyx-launcher.exe");
    write_recording_launcher(install_ / "Vaelmoor.exe", 1'000'001);
    expect_carried_on_without_hand_over(run({}, ""));
}

TEST_F(HandOver, LeftoversBesideTheLauncherAreRemovedAtStart) {
    install_launcher_as("Vaelmoor.exe");
    test::write_file(install_ / "Vaelmoor.exe.old", "old");
    test::write_file(install_ / "ovyx-launcher.exe.old", "older");
    const auto result = run({});
    // The exit code 1 is the missing display again; the leftovers are gone even though no window
    // opened.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(fs::exists(install_ / "Vaelmoor.exe.old"));
    EXPECT_FALSE(fs::exists(install_ / "ovyx-launcher.exe.old"));
}

}  // namespace
}  // namespace vaelmoor
