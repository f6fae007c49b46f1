// Renames, the download's output file and shared reading on the real file
// system, with names that only UTF-16 holds.

#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>

#include "platform/file_output.hpp"
#include "platform/shared_file.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

// A name outside every ANSI code page: Cyrillic, Greek and a character
// beyond the basic plane.
const fs::path unicode_name = fs::path(u8"\u0436\u03A9 \U0001F409 Vaelmoor");

// The file goes to a name that needs UTF-16, and the folder is moved with what it contains.
TEST(RenameNoReplace, MovesFilesAndFoldersButNeverOntoAnExistingTarget) {
    test::TempDir dir;
    test::write_file(dir / "file", "moved");
    fs::create_directories(dir / "folder" / "inside");
    ASSERT_TRUE(platform::rename_no_replace(dir / "file", dir.path() / unicode_name));
    ASSERT_TRUE(platform::rename_no_replace(dir / "folder", dir / "folder2"));
    EXPECT_EQ(test::read_file(dir.path() / unicode_name), "moved");
    EXPECT_TRUE(fs::exists(dir / "folder2" / "inside"));

    test::write_file(dir / "from", "new");
    test::write_file(dir / "to", "old");
    const auto refused = platform::rename_no_replace(dir / "from", dir / "to");
    ASSERT_FALSE(refused);
    // Only the code at the end is compared, so the wording before it is free to differ.
    EXPECT_TRUE(refused.error().ends_with(" (os error 183)")) << refused.error();  // ERROR_ALREADY_EXISTS
    EXPECT_EQ(test::read_file(dir / "to"), "old");
    EXPECT_EQ(test::read_file(dir / "from"), "new");
    EXPECT_FALSE(platform::rename_no_replace(dir / "missing", dir / "elsewhere"));
}

// The new content arrives under the target's name and the source name disappears, as in a move,
// not a copy.
TEST(ReplaceFile, ReplacesTheTargetAndKeepsNoSource) {
    test::TempDir dir;
    test::write_file(dir / "new.part", "new");
    test::write_file(dir.path() / unicode_name, "old");
    ASSERT_TRUE(platform::replace_file(dir / "new.part", dir.path() / unicode_name));
    EXPECT_EQ(test::read_file(dir.path() / unicode_name), "new");
    EXPECT_FALSE(fs::exists(dir / "new.part"));
}

TEST(ReplaceFile, ATargetHeldOpenWithoutSharedDeletionIsRefusedAndKept) {
    test::TempDir dir;
    test::write_file(dir / "new.part", "new");
    test::write_file(dir / "held", "old");
    // Sharing only reads means that Windows refuses to delete or replace the file while this
    // handle is open.
    const HANDLE held = CreateFileW((dir / "held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto replaced = platform::replace_file(dir / "new.part", dir / "held");
    // The handle is closed before the first check, so an ASSERT that returns early does not leave
    // it open and block the removal of the folder. The result was taken while it was still held.
    CloseHandle(held);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(test::read_file(dir / "held"), "old");
    EXPECT_EQ(test::read_file(dir / "new.part"), "new");
}

TEST(OutputFile, CreatesOrTruncatesAndWritesEveryByte) {
    test::TempDir dir;
    // The earlier content is longer than the new one, so without truncation its tail would still
    // be there after the write.
    test::write_file(dir.path() / unicode_name, "a much longer earlier content");
    auto file = platform::OutputFile::create(dir.path() / unicode_name);
    ASSERT_TRUE(file) << file.error();
    // The length is given because the text holds a zero byte: 3 + 1 + 5 is 9 bytes, while a view
    // made from the bare literal would stop after "new".
    ASSERT_TRUE(file->write(std::string_view("new\0bytes", 9)));
    ASSERT_TRUE(file->close());
    EXPECT_EQ(test::read_file(dir.path() / unicode_name), std::string("new\0bytes", 9));

    // The parent folder is missing and is not created on the way, hence code 3 for the path and
    // not 2 for the file.
    const auto missing = platform::OutputFile::create(dir / "no folder" / "x");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().ends_with(" (os error 3)")) << missing.error();  // ERROR_PATH_NOT_FOUND
}

TEST(SharedReadFile, ReadsAFileAnotherHandleHoldsOpenForWriting) {
    test::TempDir dir;
    const fs::path path = dir.path() / unicode_name;
    // Another writer that lets others read, write and delete, as a game
    // client's log does.
    const HANDLE writer =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // As this handle has write access, a second open succeeds only if it shares writing too; one
    // that shares just reading would fail with a sharing violation.
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "held open", 9, &written, nullptr));

    auto file = platform::SharedReadFile::open(path);
    ASSERT_TRUE(file) << file.error();
    std::array<std::uint8_t, 64> buffer{};
    // The read happens while the writer is still open, which is the point of the test; the writer
    // is closed only afterwards, ahead of the checks that may return early.
    const auto got = file->read(buffer);
    CloseHandle(writer);
    ASSERT_TRUE(got) << got.error();
    // The result is the number of bytes read, 9 of the 64 in the buffer, so the string is cut
    // there and the zeros behind it stay out.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), *got), "held open");

    // Here the folder exists and just the file is missing, which gives code 2.
    const auto absent = platform::SharedReadFile::open(dir / "absent");
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().ends_with(" (os error 2)")) << absent.error();  // ERROR_FILE_NOT_FOUND
}

TEST(PathText, IsUtf8OfTheUtf16Name) {
    // U+00E9 becomes the bytes C3 A9 and U+0436 becomes D0 B6, whatever the system's ANSI code
    // page is.
    EXPECT_EQ(platform::path_text(fs::path(L"C:\\Spiele\\caf\u00E9 \u0436")), "C:\\Spiele\\caf\xC3\xA9 \xD0\xB6");
    // An unpaired surrogate cannot become UTF-8; it is replaced.
    EXPECT_EQ(platform::path_text(fs::path(std::wstring(L"a\xD800z"))), "a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace vaelmoor
