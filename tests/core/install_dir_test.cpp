/*
 * Checks how development mode is chosen and how the executable's folder is found. The OVYX_DEV
 * variable turns the mode on by being set at all; without it, the last component of the folder
 * path decides.
 */
#include "core/install_dir.hpp"

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

using test::EnvGuard;

struct DevModeCase {
    const char* folder;
    bool dev;
};

class DevModeByFolder : public ::testing::TestWithParam<DevModeCase> {};

TEST_P(DevModeByFolder, FolderNameDecidesWithoutTheVariable) {
    // The variable has to be absent here, or it would decide in place of the folder name.
    EnvGuard unset("OVYX_DEV", std::nullopt);
    EXPECT_EQ(is_dev_mode(GetParam().folder), GetParam().dev) << GetParam().folder;
}

// The last component must match in full and in case: "packed2" and "Release" fail, and
// "/release/game" fails because "release" is not last. A trailing slash is ignored. Cases are
// named by index because paths hold characters that test names may not.
INSTANTIATE_TEST_SUITE_P(Folders, DevModeByFolder,
                         ::testing::Values(DevModeCase{"/games/debug", true}, DevModeCase{"/games/release", true},
                                           DevModeCase{"/games/packed", true}, DevModeCase{"/games/release/", true},
                                           DevModeCase{"/games/Release", false}, DevModeCase{"/games/DEBUG", false},
                                           DevModeCase{"/games/packed2", false}, DevModeCase{"/release/game", false},
                                           DevModeCase{"/games/Vaelmoor", false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DevMode, VariableSetToTheEmptyTextTurnsItOn) {
    EnvGuard empty("OVYX_DEV", "");
    EXPECT_TRUE(is_dev_mode("/games/Vaelmoor"));
}

TEST(DevMode, VariableWithAnyValueTurnsItOn) {
    EnvGuard zero("OVYX_DEV", "0");
    EXPECT_TRUE(is_dev_mode("/games/Vaelmoor"));
}

TEST(ParentDir, IsTheFolderOfTheRunningExecutable) {
    auto dir = parent_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_TRUE(std::filesystem::exists(*dir / "core_tests") || std::filesystem::exists(*dir / "core_tests.exe"))
        << dir->string();
}

TEST(ParentDir, PathWithoutParentIsNotFound) {
    // std::filesystem gives "/" as the parent of "/" and an empty path as the parent of
    // "launcher"; parent_of must report both as errors.
    for (const char* path : {"/", "launcher", ""}) {
        auto dir = parent_of(path);
        ASSERT_FALSE(dir) << path;
        EXPECT_EQ(dir.error(), "No parent dir");
    }
    EXPECT_EQ(parent_of("/opt/vaelmoor/Vaelmoor.exe").value(), "/opt/vaelmoor");
}

}  // namespace
}  // namespace vaelmoor
