/*
 * Writes real files through OutputFile and write_whole_file and looks at what is left on disk:
 * permission bits, content, links and stray entries. The tests use POSIX modes and symbolic links.
 * Each test starts from its own temporary folder, so a count of its entries shows whether a writer
 * left anything beside the target.
 */
#include "platform/file_output.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    // A function that returns a value cannot use ASSERT. If stat fails, the zeroed struct gives
    // mode 0, which matches no expected mode.
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, so the result compares directly with 0755 or 0644.
    return info.st_mode & 0777;
}

// What the update writes may be a program that Windows would simply run.
TEST(OutputFile, ProgramsAreWrittenRunnableAndDataIsNot) {
    struct Case {
        const char* name;
        std::string content;
        bool runnable;
    };
    // The first bytes decide, not the name: the ELF mark or "#!" makes a file runnable. "#" alone
    // is one byte short of a mark, and the empty file has none. The literal is split after \x7f
    // because the hex escape would otherwise take in the E.
    const Case cases[] = {
        {"Vaelmoor-Game.exe",
         std::string("\x7f"
                     "ELF\x02\x01\x01",
                     7) +
             std::string(100, '\0'),
         true},
        {"start.sh", "#!/bin/sh\necho hi\n", true},
        {"world.dat", "ELF but not at the start", false},
        {"empty", "", false},
        {"one", "#", false},
    };
    // With mask 022, a request for 0777 gives 0755 and one for 0666 gives 0644. The mask belongs
    // to the whole process, so the expected modes would otherwise depend on who runs the tests.
    const mode_t old_mask = ::umask(022);
    test::TempDir dir;
    for (const auto& c : cases) {
        auto file = platform::OutputFile::create(dir / c.name);
        ASSERT_TRUE(file) << file.error();
        ASSERT_TRUE(file->write(c.content));
        ASSERT_TRUE(file->close());
        EXPECT_EQ(mode_of(dir / c.name), c.runnable ? 0755u : 0644u) << c.name;
        EXPECT_EQ(test::read_file(dir / c.name), c.content) << c.name;
    }
    ::umask(old_mask);
}

// A link planted at the name, pointing at another account's file or at a
// name yet to be made, must never be written through.
TEST(OutputFile, ALinkAtTheNameIsReplacedAndItsTargetLeftAlone) {
    test::TempDir dir;
    test::TempDir outside;
    test::write_file(outside / "victim", "keep me");
    // Both ways of writing share one signature, so the same link checks run on each.
    const std::vector<std::pair<
        std::string, std::function<std::expected<void, std::string>(const std::filesystem::path&, std::string_view)>>>
        writers{
            {"OutputFile",
             [](const std::filesystem::path& path, std::string_view bytes) -> std::expected<void, std::string> {
                 auto file = platform::OutputFile::create(path);
                 if (!file) return std::unexpected(file.error());
                 if (auto put = file->write(bytes); !put) return put;
                 return file->close();
             }},
            {"write_whole_file", platform::write_whole_file},
        };
    for (const auto& [name, write] : writers) {
        // The first target exists and would be overwritten through the link; the second does not,
        // and writing through the dangling link would create it.
        for (const char* target : {"victim", "not yet there"}) {
            SCOPED_TRACE(name + " over a link to " + target);
            const auto path = dir / "version.json";
            // The round before left a regular file here, and create_symlink fails on a taken name.
            std::filesystem::remove(path);
            std::filesystem::create_symlink(outside / target, path);
            ASSERT_TRUE(write(path, "new content"));
            // symlink_status looks at the entry itself; status would follow a link and never
            // report one.
            EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(path)));
            EXPECT_EQ(test::read_file(path), "new content");
            EXPECT_EQ(test::read_file(outside / "victim"), "keep me");
            EXPECT_FALSE(std::filesystem::exists(outside / "not yet there"));
        }
    }
    // Four rounds wrote to the same name, so a second entry could only be a leftover.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// What readers find is the old content or the new, never a part of it.
TEST(WriteWholeFile, ReplacesAFileAndLeavesNothingBeside) {
    test::TempDir dir;
    test::write_file(dir / "version.json", "a much longer earlier content");
    ASSERT_TRUE(platform::write_whole_file(dir / "version.json", "new"));
    EXPECT_EQ(test::read_file(dir / "version.json"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A folder cannot be replaced by a file. The failed attempt must also clear up after itself,
    // so only version.json and the folder are counted.
    std::filesystem::create_directories(dir / "a folder");
    EXPECT_FALSE(platform::write_whole_file(dir / "a folder", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a folder"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace vaelmoor
