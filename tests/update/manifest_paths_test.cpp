/*
 * Checks the three functions that interpret a path from the manifest. contained_manifest_path
 * either returns the path with forward slashes or refuses it with a reason, file_address turns a
 * path into the address to request, and manifest_file_name takes its last component. The tests are
 * tables of input and exact output, so a new rule is covered by adding a row. The reasons are
 * compared word for word, which makes their wording and the order of the checks part of what is
 * tested.
 */
#include "update/manifest_paths.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {
namespace {

TEST(ContainedManifestPath, BothSeparatorsSplitAndPlainNamesPass) {
    // Mostly near misses of the refusal rules. "..data" begins with two dots but is not the parent
    // folder, "com10" has one digit too many for a device, and "nul-free" only begins with a
    // device name.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"game.bin", "game.bin"},
        {"packed\\a.dat", "packed/a.dat"},
        {"data/maps\\m1.map", "data/maps/m1.map"},
        {"..data/x..bin", "..data/x..bin"},
        {".hidden/.x", ".hidden/.x"},
        {"console.txt", "console.txt"},
        {"com10.txt", "com10.txt"},
        {"lpt.txt", "lpt.txt"},
        {"data/nul-free/auxiliary", "data/nul-free/auxiliary"},
        {"a b/c d.txt", "a b/c d.txt"},
    };
    for (const auto& [path, contained] : cases) EXPECT_EQ(contained_manifest_path(path), contained) << path;
}

TEST(ContainedManifestPath, RefusalsSayWhy) {
    using namespace std::string_literals;
    // Where several rules could apply, the row fixes which reason wins: "C:\x" names a drive,
    // while a colon further in, as in "data/c:x.bin", is only a colon. "a\..\x" is refused
    // although it would resolve to a place inside the folder. Device names are judged by the part
    // before the first dot, without trailing spaces, in every component. Rows with an embedded NUL
    // need the s suffix, because a plain literal would end at that character.
    const std::vector<std::pair<std::string, std::string>> cases{
        // Outside the folder.
        {"../x", "the path leaves the installation folder"},
        {"a/../../x", "the path leaves the installation folder"},
        {"a\\..\\x", "the path leaves the installation folder"},
        {"..", "the path leaves the installation folder"},
        {"a/..", "the path leaves the installation folder"},
        {"/etc/passwd", "the path is absolute"},
        {"\\x", "the path is absolute"},
        {"\\\\server\\share\\x", "the path is absolute"},
        {"//server/x", "the path is absolute"},
        {"C:\\x", "the path names a drive"},
        {"c:x", "the path names a drive"},
        {"Z:", "the path names a drive"},
        {"", "the path names no file"},
        {"nul\0trunc.txt"s, "the path holds a NUL character"},
        {"Vaelmoor.exe\0.dat"s, "the path holds a NUL character"},
        {"\0"s, "the path holds a NUL character"},
        // A second spelling of one name.
        {".", "the path is not in its plain spelling"},
        {"./", "the path is not in its plain spelling"},
        {"./Vaelmoor.exe", "the path is not in its plain spelling"},
        {".\\Vaelmoor.exe", "the path is not in its plain spelling"},
        {"data/./x.bin", "the path is not in its plain spelling"},
        {"data//x.bin", "the path is not in its plain spelling"},
        {"data\\/x.bin", "the path is not in its plain spelling"},
        {"data/x.bin/", "the path is not in its plain spelling"},
        {"data\\", "the path is not in its plain spelling"},
        // Names Windows cannot hold as they are.
        {"x.txt:stream", "the path holds a colon"},
        {"data/c:x.bin", "the path holds a colon"},
        {"Vaelmoor.exe::$DATA", "the path holds a colon"},
        {"trail.", "the path has a name ending in a dot or a space"},
        {"trail ", "the path has a name ending in a dot or a space"},
        {"Vaelmoor.exe.", "the path has a name ending in a dot or a space"},
        {"data./x.bin", "the path has a name ending in a dot or a space"},
        {"data /x.bin", "the path has a name ending in a dot or a space"},
        {"...", "the path has a name ending in a dot or a space"},
        {"CON", "the path names a device on Windows"},
        {"con", "the path names a device on Windows"},
        {"aux.txt", "the path names a device on Windows"},
        {"NUL.txt", "the path names a device on Windows"},
        {"data/Prn.tar.gz", "the path names a device on Windows"},
        {"com1", "the path names a device on Windows"},
        {"COM9.log", "the path names a device on Windows"},
        {"lpt0.dat", "the path names a device on Windows"},
        {"LPT\xC2\xB9.txt", "the path names a device on Windows"},
        {"com\xC2\xB3", "the path names a device on Windows"},
        {"nul .txt", "the path names a device on Windows"},
        {"CON/x.txt", "the path names a device on Windows"},
    };
    for (const auto& [path, error] : cases) {
        const auto contained = contained_manifest_path(path);
        // Dereferencing in the message is valid because it is evaluated only when the path was
        // accepted, which is when there is a value.
        ASSERT_FALSE(contained) << path << " -> " << *contained;
        EXPECT_EQ(contained.error(), error) << path;
    }
}

TEST(FileAddress, PackedFilesAreFlatAndOthersKeepTheirPath) {
    const std::string base = "http://127.0.0.1:1/updates";
    // Only a leading "packed" component is dropped, with either separator and in exactly this
    // case. "packed/sub/a.dat" therefore keeps its sub folder, and "data/packed/a.dat" loses
    // nothing.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"packed\\a.dat", "/files/a.dat"},
        {"packed/sub/a.dat", "/files/sub/a.dat"},
        {"Packed/a.dat", "/files/Packed/a.dat"},
        {"data/packed/a.dat", "/files/data/packed/a.dat"},
        {"data\\maps\\m1.map", "/files/data/maps/m1.map"},
        {"new map #2?.bin", "/files/new%20map%20%232%3F.bin"},
        {"caf\xC3\xA9.txt", "/files/caf%C3%A9.txt"},
    };
    for (const auto& [path, tail] : cases) EXPECT_EQ(file_address(base, path), base + tail) << path;
}

// Both systems' HTTP stacks send the address as it is given, so this is
// what a server sees on either.
TEST(FileAddress, EveryByteButTheUnreservedIsEncodedPercentToo) {
    const std::string base = "http://127.0.0.1:1/updates";
    // Letters, digits and - . _ ~ stay as they are, and so does the slash, which separates
    // components. A percent sign is encoded even where it looks like an escape: "%41.txt" becomes
    // "%2541.txt", since otherwise the server would decode it and look for "A.txt". The last row
    // shows that encoding works byte by byte, so control bytes and bytes that are not valid UTF-8
    // get their own two uppercase digits too.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"AZaz09-._~/x", "/files/AZaz09-._~/x"},
        {"data/100%.txt", "/files/data/100%25.txt"},
        {"%41.txt", "/files/%2541.txt"},
        {"a+b&c=d;e,f.txt", "/files/a%2Bb%26c%3Dd%3Be%2Cf.txt"},
        {"it's (1) [x] {y} !$@*`|^\"<>.txt",
         "/files/it%27s%20%281%29%20%5Bx%5D%20%7By%7D%20%21%24%40%2A%60%7C%5E%22%3C%3E.txt"},
        {"\x01\x7F\xFF", "/files/%01%7F%FF"},
    };
    for (const auto& [path, tail] : cases) EXPECT_EQ(file_address(base, path), base + tail) << path;
}

TEST(ManifestFileName, IsTheLastComponentEitherSeparatorCounting) {
    // The raw path with its backslash is accepted here, so a caller need not convert the
    // separators first. A path without any separator is its own name.
    EXPECT_EQ(manifest_file_name("packed\\a.dat"), "a.dat");
    EXPECT_EQ(manifest_file_name("data/maps/m1.map"), "m1.map");
    EXPECT_EQ(manifest_file_name("game.bin"), "game.bin");
}

}  // namespace
}  // namespace vaelmoor
