#include <gtest/gtest.h>
#include <sys/stat.h>

#include "release_signing.hpp"
#include "support/process_run.hpp"
#include "support/stderr_capture.hpp"
#include "support/temp_dir.hpp"
#include "update/installed_files.hpp"
#include "update/signature.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

struct ToolRun {
    int exit_code;
    std::string out;
    std::string err;
};

// Runs the tool with its standard output sent to a file of `dir`.
ToolRun run_tool(const TempDir& dir, std::vector<std::string> args) {
    const fs::path out = dir / "tool-stdout";
    args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" > \"$TOOL_OUT\"", VAELMOOR_MANIFEST_TOOL});
    const auto result = test::run_program("/bin/sh", args, {{"TOOL_OUT", out.string()}});
    EXPECT_FALSE(result.timed_out);
    return {result.exit_code, read_file(out), result.stderr_text};
}

TEST(ManifestTool, KeygenWritesAPrivateKeyOnlyItsOwnerReadsAndNeverReplacesIt) {
    TempDir dir;
    const auto made = run_tool(dir, {"keygen", (dir / "keys").string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string pub = read_file(dir / "keys" / "release.pub");
    ASSERT_EQ(pub.size(), 65u);
    EXPECT_EQ(pub.find_first_not_of("0123456789abcdef"), 64u);
    EXPECT_EQ(pub.back(), '\n');
    const std::string pem = read_file(dir / "keys" / "release.key");
    EXPECT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << pem;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "keys" / "release.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto key = ReleaseKey::load(dir / "keys" / "release.key");
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key->public_key_hex() + "\n", pub);

    const auto again = run_tool(dir, {"keygen", (dir / "keys").string()});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(read_file(dir / "keys" / "release.key"), pem);
}

TEST(ManifestTool, BuildSignVerify) {
    TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directories(game / "packed" / "deep");
    write_file(game / "Vaelmoor-Game.exe", "binary");
    write_file(game / "packed" / "deep" / "caf\xC3\xA9.dat", std::string(20000, 'x'));
    write_file(game / "empty", "");
    ASSERT_EQ(run_tool(dir, {"keygen", (dir / "keys").string()}).exit_code, 0);
    const std::string pub = read_file(dir / "keys" / "release.pub").substr(0, 64);

    const auto built = run_tool(dir, {"build", game.string(), "--version", "1.4.0", "--build-time", "2024-06-01",
                                      "--base-url", "https://cdn.example/r"});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const auto manifest = read_manifest(built.out);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version, "1.4.0");
    EXPECT_EQ(manifest->build_time, "2024-06-01");
    EXPECT_EQ(manifest->base_url, "https://cdn.example/r");
    ASSERT_EQ(manifest->files.size(), 3u);
    for (const auto& path : {"Vaelmoor-Game.exe", "packed/deep/caf\xC3\xA9.dat", "empty"}) {
        ASSERT_TRUE(manifest->files.contains(path)) << path << "\n" << built.out;
        const auto& info = manifest->files.at(path);
        EXPECT_EQ(info.hash, hash_local_file(installed_path(game, path)).value());
        EXPECT_EQ(info.size, fs::file_size(installed_path(game, path)));
    }
    EXPECT_EQ(verify_manifest_signature(built.out, pub).error(), "Manifest is unsigned and signatures are required");

    write_file(dir / "manifest.json", built.out);
    const auto signed_run =
        run_tool(dir, {"sign", (dir / "manifest.json").string(), "--key", (dir / "keys" / "release.key").string()});
    ASSERT_EQ(signed_run.exit_code, 0) << signed_run.err;
    {
        test::StderrCapture quiet;
        const auto accepted = verify_manifest_signature(signed_run.out, pub);
        ASSERT_TRUE(accepted) << accepted.error();
        EXPECT_EQ(*accepted, *manifest);
    }

    write_file(dir / "signed.json", signed_run.out);
    const auto verified = run_tool(dir, {"verify", (dir / "signed.json").string(), "--pubkey", pub});
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    EXPECT_EQ(verified.err, "[LAUNCHER] Manifest signature verified OK\n");
    EXPECT_EQ(read_manifest(verified.out).value(), *manifest);
    EXPECT_TRUE(verified.out.ends_with("}\n"));

    // Signing again replaces the old signature.
    const auto resigned =
        run_tool(dir, {"sign", (dir / "signed.json").string(), "--key", (dir / "keys" / "release.key").string()});
    ASSERT_EQ(resigned.exit_code, 0) << resigned.err;
    test::StderrCapture quiet;
    EXPECT_TRUE(verify_manifest_signature(resigned.out, pub));
}

TEST(ManifestTool, Failures) {
    TempDir dir;
    const auto key = ReleaseKey::generate().value();
    const auto other = ReleaseKey::generate().value();
    ASSERT_TRUE(key.write_pair(dir / "keys"));
    const std::string text = R"({"version": "1", "build_time": "t", "files": {}})";
    write_file(dir / "signed.json", sign_manifest(text, key).value());
    write_file(dir / "invalid.json", R"({"version": "1", "files": {}})");
    const std::string key_file = (dir / "keys" / "release.key").string();

    struct Case {
        std::vector<std::string> args;
        std::string error_start;
    };
    const Case cases[] = {
        {{"verify", (dir / "signed.json").string(), "--pubkey", other.public_key_hex()},
         "Manifest signature verification FAILED - possible tampering!\n"},
        {{"verify", (dir / "signed.json").string(), "--pubkey", "abc"}, "Invalid public key: "},
        {{"verify", (dir / "missing.json").string(), "--pubkey", key.public_key_hex()}, "cannot read "},
        {{"sign", (dir / "invalid.json").string(), "--key", key_file},
         R"(not a valid manifest: missing key "build_time" in struct Manifest)"},
        {{"sign", (dir / "signed.json").string(), "--key", (dir / "signed.json").string()},
         "cannot load the private key"},
        {{"build", (dir / "nothing").string(), "--version", "1"}, (dir / "nothing").string() + " is not a folder"},
        {{"build", dir.path().string()}, "build needs --version"},
        {{"build", dir.path().string(), "--version", "1", "--version", "2"},
         "vaelmoor-manifest build: --version given twice"},
        {{"sign", (dir / "signed.json").string(), "--pubkey", "x"}, "vaelmoor-manifest sign: unknown option --pubkey"},
        {{"verify"}, "vaelmoor-manifest verify: missing argument"},
        {{"frobnicate"}, "usage: "},
        {{}, "usage: "},
    };
    for (const auto& c : cases) {
        const auto run = run_tool(dir, c.args);
        EXPECT_EQ(run.exit_code, 1) << c.error_start;
        EXPECT_TRUE(run.err.starts_with(c.error_start)) << c.error_start << "\n -> " << run.err;
        EXPECT_EQ(run.out, "") << c.error_start;
    }
}

}  // namespace
}  // namespace vaelmoor
