#include "platform/file_output.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

// What the update writes may be a program that Windows would simply run.
TEST(OutputFile, ProgramsAreWrittenRunnableAndDataIsNot) {
    struct Case {
        const char* name;
        std::string content;
        bool runnable;
    };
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

}  // namespace
}  // namespace vaelmoor
