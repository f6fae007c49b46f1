#include "update/manifest_paths.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {
namespace {

TEST(ContainedManifestPath, BothSeparatorsSplitAndEmptyOrDotPartsGo) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"game.bin", "game.bin"},         {"packed\\a.dat", "packed/a.dat"}, {"data/maps\\m1.map", "data/maps/m1.map"},
        {"./data//x.bin", "data/x.bin"},  {"data/./x.bin/", "data/x.bin"},   {"..data/x..bin", "..data/x..bin"},
        {"data/c:x.bin", "data/c:x.bin"},
    };
    for (const auto& [path, contained] : cases) EXPECT_EQ(contained_manifest_path(path), contained) << path;
}

TEST(ContainedManifestPath, PathsThatCouldLeaveTheFolderAreRefused) {
    using namespace std::string_literals;
    for (const std::string& path :
         {"../x"s, "a/../../x"s, "a\\..\\x"s, ".."s, "/etc/passwd"s, "\\x"s, "\\\\server\\share\\x"s, "//server/x"s,
          "C:\\x"s, "c:x"s, "Z:"s, ""s, "."s, "./"s, "a/.."s, "nul\0trunc.txt"s, "Vaelmoor.exe\0.dat"s, "\0"s}) {
        const auto contained = contained_manifest_path(path);
        ASSERT_FALSE(contained) << path << " -> " << *contained;
        EXPECT_TRUE(contained.error().starts_with("the path ")) << contained.error();
    }
}

TEST(FileAddress, PackedFilesAreFlatAndOthersKeepTheirPath) {
    const std::string base = "http://127.0.0.1:1/updates";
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

TEST(ManifestFileName, IsTheLastComponentEitherSeparatorCounting) {
    EXPECT_EQ(manifest_file_name("packed\\a.dat"), "a.dat");
    EXPECT_EQ(manifest_file_name("data/maps/m1.map"), "m1.map");
    EXPECT_EQ(manifest_file_name("game.bin"), "game.bin");
}

}  // namespace
}  // namespace vaelmoor
