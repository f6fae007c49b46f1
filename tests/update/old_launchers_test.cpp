#include "update/old_launchers.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/stderr_capture.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

TEST(RemoveOldLaunchers, NothingToRemoveWritesNothing) {
    test::TempDir dir;
    test::StderrCapture capture;
    remove_old_launchers(dir.path());
    EXPECT_EQ(capture.text(), "");
}

TEST(RemoveOldLaunchers, RemovesBothLeftoversAndNothingElse) {
    test::TempDir dir;
    for (const char* name : {"Vaelmoor.exe.old", "ovyx-launcher.exe.old", "Vaelmoor.exe", "other.old"})
        test::write_file(dir / name, "x");
    test::StderrCapture capture;
    remove_old_launchers(dir.path());
    EXPECT_FALSE(fs::exists(dir / "Vaelmoor.exe.old"));
    EXPECT_FALSE(fs::exists(dir / "ovyx-launcher.exe.old"));
    EXPECT_TRUE(fs::exists(dir / "Vaelmoor.exe"));
    EXPECT_TRUE(fs::exists(dir / "other.old"));
    EXPECT_EQ(capture.text(), "");
}

// Even root cannot remove a folder that still has contents, so this is a
// leftover that stays whoever runs the test.
TEST(RemoveOldLaunchers, ALeftoverThatCannotBeRemovedGetsOneWarningAndTheOtherGoes) {
    test::TempDir dir;
    test::write_file(dir / "Vaelmoor.exe.old" / "keep", "x");
    test::write_file(dir / "ovyx-launcher.exe.old", "x");
    test::StderrCapture capture;
    remove_old_launchers(dir.path());
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Warning: Failed to remove old launcher: ")) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("Warning: Failed to remove old launcher: ").size());
    EXPECT_FALSE(fs::exists(dir / "ovyx-launcher.exe.old"));
}

}  // namespace
}  // namespace vaelmoor
