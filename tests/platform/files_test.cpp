/*
 * Checks rename_no_replace on real files and folders: a success moves the content and frees the
 * old name, while a failure returns an error and leaves both names as they were.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

TEST(RenameNoReplace, MovesFilesAndFoldersToAFreeName) {
    test::TempDir dir;
    test::write_file(dir / "file", "f");
    test::write_file(dir / "folder" / "inside", "d");
    ASSERT_TRUE(platform::rename_no_replace(dir / "file", dir / "file2"));
    ASSERT_TRUE(platform::rename_no_replace(dir / "folder", dir / "folder2"));
    EXPECT_EQ(test::read_file(dir / "file2"), "f");
    EXPECT_EQ(test::read_file(dir / "folder2" / "inside"), "d");
    EXPECT_FALSE(fs::exists(dir / "file"));
    EXPECT_FALSE(fs::exists(dir / "folder"));
}

TEST(RenameNoReplace, AnExistingTargetIsAnErrorAndBothStay) {
    // The round with files matters most, since a plain POSIX rename would silently replace an
    // existing file, whereas it refuses a folder that is not empty.
    for (const bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folders" : "files");
        test::TempDir dir;
        // For folders the content sits one level down, at "from/inside", while the rename below
        // still acts on "from" itself.
        const auto entry = [&](const char* name) { return folders ? dir / name / "inside" : dir / name; };
        test::write_file(entry("from"), "source");
        test::write_file(entry("to"), "target");
        const auto moved = platform::rename_no_replace(dir / "from", dir / "to");
        ASSERT_FALSE(moved);
        EXPECT_FALSE(moved.error().empty());
        EXPECT_EQ(test::read_file(entry("from")), "source");
        EXPECT_EQ(test::read_file(entry("to")), "target");
    }
}

TEST(RenameNoReplace, AMissingSourceIsAnError) {
    test::TempDir dir;
    EXPECT_FALSE(platform::rename_no_replace(dir / "missing", dir / "to"));
    EXPECT_FALSE(fs::exists(dir / "to"));
}

}  // namespace
}  // namespace vaelmoor
