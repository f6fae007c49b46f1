/*
 * Checks how files on disk are compared with their manifest entries. hash_local_file supplies the
 * digest or the system's error text, is_absent_legacy_executable singles out certain old program
 * names that are not there, and check_installed_file turns such findings into one state per entry.
 * Each test builds a small installation in a temporary folder and compares the answers with a
 * table or a digest computed in memory. The tests rely on POSIX: a shell, signals and system error
 * texts.
 */
#include "update/installed_files.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Since 8192 * 131 is a multiple of 256, the first term alone would make every 8192-byte block
// identical. Adding i / 251 shifts each block by 32 or 33 against the one before, so blocks read
// twice or in the wrong order change the digest.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

TEST(HashLocalFile, MatchesOneShotSha256AroundTheBufferSize) {
    TempDir dir;
    // The sizes lie just below, at and just above 8192, then at two full blocks. 100000 is twelve
    // blocks and a rest of 1696 bytes, and 0 ends before anything is read.
    for (const std::size_t size : {0, 1, 8191, 8192, 8193, 16384, 100000}) {
        const std::string bytes = pattern(size);
        write_file(dir / "f", bytes);
        const auto hash = hash_local_file(dir / "f");
        // The streamed message is evaluated only when the assertion fails, so error() is never
        // asked of a result that holds a hash.
        ASSERT_TRUE(hash) << size << ": " << hash.error();
        EXPECT_EQ(*hash, hex_digest(sha256(bytes))) << size;
    }
    write_file(dir / "empty", "");
    EXPECT_EQ(hash_local_file(dir / "empty").value(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashLocalFile, ReportsTheSystemError) {
    TempDir dir;
    EXPECT_EQ(hash_local_file(dir / "absent").error(), "No such file or directory (os error 2)");
    // Opening a folder works on POSIX; reading it is what fails.
    EXPECT_EQ(hash_local_file(dir.path()).error(), "Is a directory (os error 21)");
}

TEST(HashLocalFile, ReadsAFileAnotherProcessHoldsOpenForWriting) {
    TempDir dir;
    const fs::path file = dir / "held.log";
    // The script receives the file name as $0 and keeps descriptor 3 open on it. The text is
    // written before the .ready file appears, so seeing that file means the content is complete.
    // The final exec turns the shell itself into sleep, so the child's process id belongs to the
    // process that holds the file.
    auto child = platform::spawn_process(
        "/bin/sh", {"-c", "exec 3>>\"$0\"; printf 'held open' >&3; touch \"$0.ready\"; exec sleep 30", file.string()});
    ASSERT_TRUE(child) << child.error();
    // Bounds the wait in case the child never gets ready; it is well under the 30 seconds for
    // which the child holds the file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file.string() + ".ready") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Hashing happens while the child is still alive, but the result is asserted only after it has
    // been killed and waited for, so that a failure leaves no process behind.
    const auto hash = hash_local_file(file);
    ::kill(static_cast<pid_t>(child->id()), SIGKILL);
    (void)child->wait();
    ASSERT_TRUE(hash) << hash.error();
    EXPECT_EQ(*hash, hex_digest(sha256(std::string_view("held open"))));
}

// Two questions are combined here: the name is matched without regard to ASCII case, but presence
// is tested with the exact spelling given. This needs a file system that distinguishes case.
TEST(IsAbsentLegacyExecutable, NamesAndPresence) {
    TempDir dir;
    write_file(dir / "ovyx-launcher.exe", "old");
    write_file(dir / "OVYX-Client.EXE", "old");
    fs::create_directories(dir / "bin");
    struct Case {
        const char* path;
        bool expected;
    };
    // For instance, "OVYX-LAUNCHER.EXE" is a known name and no file is spelled that way, so the
    // answer is true; "ovyx-launcher.exe" exists, so it is false. An unknown name is false even
    // though it is absent.
    const Case cases[] = {
        {"ovyx-client.exe", true},
        {"Ovyx-Client.Exe", true},   // absent in any case spelling (the file is "OVYX-Client.EXE")
        {"OVYX-Client.EXE", false},  // present
        {"ovyx-launcher.exe", false},
        {"OVYX-LAUNCHER.EXE", true},
        {"bin/ovyx-client.exe", false},  // a folder part never matches
        {"bin\\ovyx-client.exe", false},
        {"ovyx-client.exe ", false},
        {"ovyx-client.ex", false},
        {"vaelmoor.exe", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_absent_legacy_executable(dir.path(), c.path), c.expected) << c.path;
    // Only the ASCII letters fold; "K" (U+212A KELVIN SIGN) is no "k".
    EXPECT_FALSE(is_absent_legacy_executable(dir.path(), "ovyx-client.exe\xE2\x84\xAA"));
    // A missing installation folder is an absent file.
    EXPECT_TRUE(is_absent_legacy_executable(dir / "nowhere", "ovyx-client.exe"));
}

TEST(CheckInstalledFile, OnlyTheContentCounts) {
    TempDir dir;
    write_file(dir / "game.dat", "hello");
    fs::create_directories(dir / "sub");
    write_file(dir / "sub" / "x.bin", "");
    write_file(dir / "ovyx-launcher.exe", "hello");
    // Because something with this name exists, the entry is not passed over as an absent legacy
    // program; the check goes on to read it and fails.
    fs::create_directories(dir / "ovyx-client.exe");  // present, but no file can be read there
    const std::string hello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    std::string upper = hello;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* path;
        FileInfo entry;
        InstalledState expected;
    };
    // A missing file is reported as missing even when the entry expects the empty hash, so absence
    // is never taken for an empty file. A digest in uppercase or one digit short differs, as the
    // comparison is by exact text.
    const Case cases[] = {
        {"game.dat", {hello, 5, false, {}, {}}, InstalledState::up_to_date},
        // Size, compression and archive play no part.
        {"game.dat", {hello, 999, true, "a.zip", "windows"}, InstalledState::up_to_date},
        {"game.dat", {empty, 5, false, {}, {}}, InstalledState::differs},
        {"game.dat", {upper, 5, false, {}, {}}, InstalledState::differs},
        {"game.dat", {hello.substr(0, 63), 5, false, {}, {}}, InstalledState::differs},
        {"sub/x.bin", {empty, 0, false, {}, {}}, InstalledState::up_to_date},
        {"missing.dat", {empty, 0, false, {}, {}}, InstalledState::missing},
        {"nowhere/missing.dat", {empty, 0, false, {}, {}}, InstalledState::missing},
        {"OVYX-CLIENT.exe", {hello, 5, false, {}, {}}, InstalledState::passed_over},
        {"ovyx-launcher.exe", {hello, 5, false, {}, {}}, InstalledState::up_to_date},
        {"ovyx-launcher.exe", {empty, 5, false, {}, {}}, InstalledState::differs},
        {"ovyx-client.exe", {hello, 5, false, {}, {}}, InstalledState::unreadable},
        {"sub", {hello, 5, false, {}, {}}, InstalledState::unreadable},
    };
    for (const auto& c : cases) {
        const auto check = check_installed_file(dir.path(), c.path, c.entry);
        EXPECT_EQ(check.state, c.expected) << c.path << " " << c.entry.hash;
        // Differing, missing and unreadable files all need fetching; an unreadable one is not
        // given up on.
        EXPECT_EQ(check.needed(),
                  c.expected != InstalledState::passed_over && c.expected != InstalledState::up_to_date);
        // Only the unreadable state carries an error text. A missing file is an ordinary finding
        // and leaves it empty.
        EXPECT_EQ(check.error.empty(), c.expected != InstalledState::unreadable) << check.error;
    }
    EXPECT_EQ(check_installed_file(dir.path(), "sub", {hello, 5, false, {}, {}}).error, "Is a directory (os error 21)");
}

TEST(InstalledPath, JoinsUtf8PathsUnderTheInstallationFolder) {
    EXPECT_EQ(installed_path("/games/v", "packed/a.dat"), fs::path("/games/v/packed/a.dat"));
    // The manifest's bytes are taken as UTF-8, so C3 A9 must compare equal to the letter in the u8
    // literal.
    EXPECT_EQ(installed_path("/games/v", "caf\xC3\xA9.txt"), fs::path(u8"/games/v/café.txt"));
}

}  // namespace
}  // namespace vaelmoor
