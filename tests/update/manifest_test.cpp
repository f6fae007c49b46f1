#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vaelmoor {
namespace {

constexpr const char* hash_a = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
constexpr const char* hash_b = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A manifest text with `files_members` inside "files" and `extra` members
// after it.
std::string manifest_text(const std::string& files_members, const std::string& extra = "") {
    return R"({"version": "1.0.0", "build_time": "2024-05-01T12:00:00Z", "files": {)" + files_members + "}" + extra +
           "}";
}

std::string entry(const std::string& path, const std::string& members) {
    return "\"" + path + "\": {\"hash\": \"" + hash_a + "\", " + members + "}";
}

TEST(ReadManifest, FullRecord) {
    const auto manifest = read_manifest(R"({
        "version": "2.1.0",
        "build_time": "2024-05-01T12:00:00Z",
        "base_url": "https://cdn.example/v2",
        "files": {
            "packed\\data.dat": {"hash": ")" +
                                        std::string(hash_a) + R"(", "size": 5, "compressed": true,
                                 "archive": "a.zip", "platform": "windows"},
            "bin/game.exe": {"hash": ")" +
                                        hash_b + R"(", "size": 0}
        },
        "deleted_files": ["old.txt", "bin/old.dll"],
        "update_message": "Winter patch"
    })");
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version, "2.1.0");
    EXPECT_EQ(manifest->build_time, "2024-05-01T12:00:00Z");
    EXPECT_EQ(manifest->base_url, "https://cdn.example/v2");
    ASSERT_EQ(manifest->files.size(), 2u);
    EXPECT_EQ(manifest->files.at("packed\\data.dat"), (FileInfo{hash_a, 5, true, "a.zip", "windows"}));
    EXPECT_EQ(manifest->files.at("bin/game.exe"), (FileInfo{hash_b, 0, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(manifest->deleted_files, (std::vector<std::string>{"old.txt", "bin/old.dll"}));
    EXPECT_EQ(manifest->update_message, "Winter patch");
}

TEST(ReadManifest, AcceptedVariants) {
    struct Case {
        const char* name;
        std::string text;
        Manifest expected;
    };
    Manifest plain;
    plain.version = "1.0.0";
    plain.build_time = "2024-05-01T12:00:00Z";
    Manifest one_file = plain;
    one_file.files["a"] = FileInfo{hash_a, 5, false, std::nullopt, std::nullopt};
    Manifest second_kept = plain;
    second_kept.files["a"] = FileInfo{hash_a, 7, false, std::nullopt, std::nullopt};
    Manifest largest = plain;
    largest.files["a"] = FileInfo{hash_a, 18446744073709551615u, false, std::nullopt, std::nullopt};
    Manifest from_array = plain;
    from_array.base_url = "u";
    from_array.files["a"] = FileInfo{hash_a, 5, true, "z", std::nullopt};
    from_array.deleted_files = {"d"};

    const Case cases[] = {
        {"optional members left out", manifest_text(""), plain},
        {"optional members null", manifest_text("", R"(, "base_url": null, "update_message": null)"), plain},
        {"unknown members skipped",
         manifest_text(entry("a", R"("size": 5, "future": {"x": [1]})"), R"(, "signature": "c2ln", "later": [null])"),
         one_file},
        {"a path given twice keeps the later entry",
         manifest_text(entry("a", R"("size": 5)") + ", " + entry("a", R"("size": 7)")), second_kept},
        {"the largest size", manifest_text(entry("a", R"("size": 18446744073709551615)")), largest},
        {"array forms, FileInfo without its platform",
         R"(["1.0.0", "2024-05-01T12:00:00Z", "u", {"a": [")" + std::string(hash_a) +
             R"(", 5, true, "z"]}, ["d"], null])",
         from_array},
        {"white space around", "\n\t " + manifest_text("") + " \r\n", plain},
    };
    for (const auto& c : cases) {
        const auto manifest = read_manifest(c.text);
        ASSERT_TRUE(manifest) << c.name << ": " << manifest.error();
        EXPECT_EQ(*manifest, c.expected) << c.name;
    }
}

TEST(ReadManifest, Refusals) {
    struct Case {
        std::string text;
        const char* error_start;  // the error text up to its position
    };
    const Case cases[] = {
        {manifest_text(entry("a", R"("size": -1)")),
         R"(invalid value for "size": expected an unsigned 64-bit integer, found the integer -1)"},
        {manifest_text(entry("a", R"("size": 1.5)")),
         R"(invalid value for "size": expected an unsigned 64-bit integer, found the number 1.5)"},
        {manifest_text(entry("a", R"("size": "5")")),
         R"(invalid value for "size": expected an unsigned 64-bit integer, found a string)"},
        {manifest_text(entry("a", R"("size": 18446744073709551616)")),
         R"(invalid value for "size": expected an unsigned 64-bit integer, found the number 18446744073709551616)"},
        {manifest_text(entry("a", R"("size": 1, "compressed": 1)")),
         R"(invalid value for "compressed": expected a boolean, found the integer 1)"},
        {manifest_text(entry("a", R"("size": 1, "compressed": null)")),
         R"(invalid value for "compressed": expected a boolean, found null)"},
        {manifest_text(entry("a", R"("size": 1, "archive": 3)")),
         R"(invalid value for "archive": expected a string, found the integer 3)"},
        {manifest_text(entry("a", R"("size": 1, "hash": "x")")), R"(duplicate key "hash")"},
        {manifest_text(R"("a": {"size": 1})"), R"(missing key "hash" in struct FileInfo)"},
        {manifest_text(R"("a": 5)"), R"(invalid value for "a": expected struct FileInfo, found the integer 5)"},
        {manifest_text(R"("a": [")" + std::string(hash_a) + R"(", 5, false])"),
         "expected struct FileInfo with 5 elements, found an array of 3 elements"},
        {manifest_text(R"("a": [")" + std::string(hash_a) + R"(", 5, false, null, null, null])"),
         "expected struct FileInfo with 5 elements, found an array of 6 elements"},
        {manifest_text("", R"(, "version": "1.0.1")"), R"(duplicate key "version")"},
        {manifest_text("", R"(, "deleted_files": null)"),
         R"(invalid value for "deleted_files": expected an array, found null)"},
        {manifest_text("", R"(, "deleted_files": ["a", 1])"),
         R"(invalid value for "deleted_files": expected a string, found the integer 1)"},
        {R"({"build_time": "t", "files": {}})", R"(missing key "version" in struct Manifest)"},
        {R"({"version": "1", "build_time": "t"})", R"(missing key "files" in struct Manifest)"},
        {R"({"version": "1", "build_time": "t", "files": []})",
         R"(invalid value for "files": expected an object, found an array)"},
        {R"(["1.0.0", "t", null, {}, []])", "expected struct Manifest with 6 elements, found an array of 5 elements"},
        {R"("1.0.0")", "expected struct Manifest, found a string"},
        {manifest_text("") + " x", "parse error at line 1"},
        {manifest_text("") + "{}", "parse error at line 1"},
    };
    for (const auto& c : cases) {
        const auto manifest = read_manifest(c.text);
        ASSERT_FALSE(manifest) << c.text;
        EXPECT_TRUE(manifest.error().starts_with(c.error_start)) << c.text << "\n -> " << manifest.error();
        EXPECT_NE(manifest.error().find(" line "), std::string::npos) << manifest.error();
    }
}

TEST(WriteManifestPretty, EmptyAndAbsentMembers) {
    Manifest manifest;
    manifest.version = "1.0.0";
    manifest.build_time = "t";
    EXPECT_EQ(write_manifest_pretty(manifest),
              "{\n"
              "  \"version\": \"1.0.0\",\n"
              "  \"build_time\": \"t\",\n"
              "  \"base_url\": null,\n"
              "  \"files\": {},\n"
              "  \"deleted_files\": [],\n"
              "  \"update_message\": null\n"
              "}");
}

TEST(WriteManifestPretty, EveryMemberInOrderWithEscapes) {
    Manifest manifest;
    manifest.version = "1.0.0";
    manifest.build_time = "t";
    manifest.base_url = "https://cdn.example/a";
    manifest.files["packed\\a.dat"] = FileInfo{hash_a, 18446744073709551615u, true, "x.zip", "windows"};
    manifest.deleted_files = {"old/\"q\".txt", "b"};
    manifest.update_message = std::string("line\none\ttab \x01 \x7F \xC3\xA9");
    EXPECT_EQ(write_manifest_pretty(manifest),
              "{\n"
              "  \"version\": \"1.0.0\",\n"
              "  \"build_time\": \"t\",\n"
              "  \"base_url\": \"https://cdn.example/a\",\n"
              "  \"files\": {\n"
              "    \"packed\\\\a.dat\": {\n"
              "      \"hash\": \"" +
                  std::string(hash_a) +
                  "\",\n"
                  "      \"size\": 18446744073709551615,\n"
                  "      \"compressed\": true,\n"
                  "      \"archive\": \"x.zip\",\n"
                  "      \"platform\": \"windows\"\n"
                  "    }\n"
                  "  },\n"
                  "  \"deleted_files\": [\n"
                  "    \"old/\\\"q\\\".txt\",\n"
                  "    \"b\"\n"
                  "  ],\n"
                  "  \"update_message\": \"line\\none\\ttab \\u0001 \x7F \xC3\xA9\"\n"
                  "}");
}

TEST(WriteManifestPretty, ReadsBackAsAnEqualRecord) {
    Manifest manifest;
    manifest.version = "3.0.0-beta.1";
    manifest.build_time = "2024-05-01 12:00";
    manifest.update_message = std::string("\"quoted\" \\ \b\f\r\n\x1f \xE2\x80\xA2");
    for (int i = 0; i < 20; ++i) {
        FileInfo info{hash_b, static_cast<std::uint64_t>(i) << 40, i % 2 == 0, std::nullopt, std::nullopt};
        if (i % 3 == 0) info.archive = "pack" + std::to_string(i);
        if (i % 4 == 0) info.platform = "linux";
        manifest.files["dir " + std::to_string(i) + "/f\xC3\xA9\\" + std::to_string(i)] = info;
    }
    manifest.deleted_files = {"", "x/y", "\t"};
    const auto read = read_manifest(write_manifest_pretty(manifest));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, manifest);

    const auto without_members = read_manifest(R"({"version": "1", "build_time": "t", "files": {}})");
    ASSERT_TRUE(without_members);
    const auto again = read_manifest(write_manifest_pretty(*without_members));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *without_members);
}

// Tens of thousands of files are written in parts on several cores; the
// joined text is the one layout throughout, in the record's own order.
TEST(WriteManifestPretty, ManyFilesAreOneTextInTheRecordsOrder) {
    for (const std::size_t count : {4095u, 4096u, 8193u, 20000u}) {
        Manifest manifest;
        manifest.version = "2";
        manifest.build_time = "t";
        for (std::size_t i = 0; i < count; ++i)
            manifest.files["f/" + std::to_string(i)] = FileInfo{hash_a, i, i % 2 == 0, std::nullopt, "windows"};
        const std::string text = write_manifest_pretty(manifest);
        const auto value = nlohmann::ordered_json::parse(text);
        EXPECT_EQ(text, value.dump(2)) << count;
        std::vector<std::string> order;
        for (const auto& [path, info] : manifest.files) order.push_back(path);
        std::vector<std::string> written;
        for (const auto& [path, info] : value["files"].items()) written.push_back(path);
        EXPECT_EQ(written, order) << count;
        EXPECT_EQ(read_manifest(text).value(), manifest) << count;
    }
}

}  // namespace
}  // namespace vaelmoor
