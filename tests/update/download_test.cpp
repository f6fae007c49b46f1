/*
 * Drives download_file against a local test server that can misbehave in a chosen way, and checks
 * what the caller, the disk, the log and the status display see. A test puts a body on the server,
 * often with a Fault, calls fetch or download_file, then compares the result with the destination,
 * the temporary path beside it, the captured stderr lines and the status texts. Together the tests
 * pin down one rule: the destination changes only once a body has passed its hash check. They also
 * separate failures that use up three attempts from local file errors that end the download at the
 * first.
 */
#include "update/download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "core/sha256.hpp"
#include "support/loopback_server.hpp"
#include "support/stderr_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/update_server.hpp"
#include "update/manifest_paths.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The digest a body of zero bytes verifies against, in the lowercase hex form that hex_digest
// gives.
const std::string empty_sha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Takes the expected hash from the served bytes themselves, so a test can change its body without
// a digest to update by hand.
std::string hash_of(std::string_view bytes) { return hex_digest(sha256(bytes)); }

// A regular expression that matches exactly the path's text (a Windows path
// holds backslashes).
std::string literally(const std::filesystem::path& path) {
    // The log tests put temporary folder paths inside larger patterns, where an unescaped dot
    // would match anything and a bracket could break the pattern. A path such as /tmp/a.b becomes
    // /tmp/a\.b.
    std::string pattern;
    for (const char c : path.string()) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern;
}

// Lines that the download wrote, without the timing-free start lines.
std::vector<std::string> lines_from(const std::vector<std::string>& lines, std::size_t first) {
    // Clamping the start to the size keeps the iterator inside the vector. With one line and first
    // = 2 the result is empty, so the caller's own size assertion fails instead of the range being
    // undefined.
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())), lines.end()};
}

// Gives each test its own server, folder, client and status, so hit counts, files and recorded
// texts start from nothing every time.
class Download : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests may dereference the
    // client without checking it.
    void SetUp() override {
        auto built = build_update_http_client();
        ASSERT_TRUE(built) << built.error();
        client.emplace(std::move(*built));
        status->set_observer([this](const UpdateStatus& s) {
            // Only a change of text is recorded. Updates that alter something else in the status,
            // or repeat the same text, add no entry, which lets the tests list the exact sequence
            // with ElementsAre.
            if (texts.empty() || texts.back() != s.status_text) texts.push_back(s.status_text);
        });
    }

    // Without a size the test does not look at it: any length passes.
    std::expected<void, std::string> fetch(const std::string& path, const std::filesystem::path& destination,
                                           const std::string& hash, DownloadPacing pacing = fast,
                                           std::uint64_t size = std::numeric_limits<std::uint64_t>::max()) {
        // The path is appended as it stands, without escaping, so names that need encoding must go
        // through file_address instead. The name shown in log lines and status texts comes from
        // the destination, not from the address.
        return download_file(*client, server.base("primary") + "/" + path, destination, hash, size, *status,
                             destination.filename().string(), pacing);
    }

    // The first value is the pause before a retry, the second the time between progress reports.
    // Ten milliseconds keep three attempts short, and ten seconds keep reports by time out of the
    // tests that expect an exact list of lines or texts.
    static constexpr DownloadPacing fast{10ms, 10s};

    test::UpdateServer server;
    test::TempDir dir;
    // Optional because the client comes from a build step that can fail; SetUp fills it.
    std::optional<HttpClient> client;
    UpdateStatusHandle status = make_update_status();
    std::vector<std::string> texts;  // every status text, in order
};

// Neither data nor deep exists beforehand, so this also covers making several missing folders on
// the way to the file.
TEST_F(Download, AVerifiedFileIsWrittenWithItsFolderAndEveryLine) {
    const std::string body = "game data\n";
    server.serve("primary", "files/data/a.bin", body);
    const auto destination = dir / "data" / "deep" / "a.bin";

    test::StderrCapture capture;
    ASSERT_TRUE(fetch("files/data/a.bin", destination, hash_of(body)));

    EXPECT_EQ(test::read_file(destination), body);
    EXPECT_FALSE(std::filesystem::exists(download_temp_path(destination)));
    // ElementsAre demands these six lines, in this order and nothing between them. The ten bytes
    // round to 0.00 MB, only the first 32 of the 64 hash digits are printed, and the patterns
    // leave just the timings open.
    EXPECT_THAT(
        capture.lines(),
        ElementsAre("Download START: " + server.base("primary") + "/files/data/a.bin -> " + destination.string(),
                    "  Expected hash: " + hash_of(body).substr(0, 32),
                    MatchesRegex(R"(  HTTP 200 OK \(connect took [0-9]+\.[0-9]s\))"), "  Content-Length: 0.00 MB",
                    MatchesRegex(R"(  Downloaded 0\.00 MB in [0-9]+\.[0-9]s \([0-9]+\.[0-9]{2} MB/s\))"),
                    "  OK: a.bin (0.00 MB, hash verified)"));
    // A body this small produces no progress report, so the verifying text is the only one.
    EXPECT_THAT(texts, ElementsAre("Verifying: a.bin (0.0 MB)"));
}

TEST_F(Download, AnEmptyBodyReplacesTheFileWithAnEmptyOne) {
    server.serve("primary", "files/empty.txt", "");
    const auto destination = dir / "empty.txt";
    // With old content in place, a download that skipped writing because no bytes arrived would
    // leave that content behind and fail the comparison below.
    test::write_file(destination, "old content");
    ASSERT_TRUE(fetch("files/empty.txt", destination, empty_sha));
    EXPECT_EQ(test::read_file(destination), "");
}

// Uses the default pacing instead of the fast one, because the real length of the pauses is what
// is being measured. The test therefore takes about four seconds.
TEST_F(Download, TwoFailuresAreRetriedAfterTwoSecondPauses) {
    const std::string body(5000, 'q');
    server.serve("primary", "files/retry.bin", body, Fault::fail_twice);
    const auto destination = dir / "retry.bin";

    test::StderrCapture capture;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(fetch("files/retry.bin", destination, hash_of(body), DownloadPacing{}));
    // Two pauses of two seconds make 4000 ms; the bound sits 100 ms lower to allow for timer
    // tolerance. There is no upper bound, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 3900ms);

    EXPECT_EQ(test::read_file(destination), body);
    EXPECT_EQ(server.hits("primary", "files/retry.bin"), 3);
    // Dropping the start and hash lines, which are written once, leaves a block of three lines for
    // each failed attempt. That is why the second failure and retry stand at 4 and 5, three places
    // after the first pair at 1 and 2.
    const auto lines = lines_from(capture.lines(), 2);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_THAT(lines[1], "  FAIL: HTTP 503 Service Unavailable downloading retry.bin (attempt 1/3)");
    EXPECT_THAT(lines[2], "  Retry 2/3 for retry.bin");
    EXPECT_THAT(lines[4], "  FAIL: HTTP 503 Service Unavailable downloading retry.bin (attempt 2/3)");
    EXPECT_THAT(lines[5], "  Retry 3/3 for retry.bin");
    EXPECT_EQ(lines.back(), "  OK: retry.bin (0.00 MB, hash verified)");
    EXPECT_THAT(texts, ElementsAre("Retrying: retry.bin (attempt 2/3)", "Retrying: retry.bin (attempt 3/3)",
                                   "Verifying: retry.bin (0.0 MB)"));
}

// Each failure that is retried, with its final error; the file that was there
// stays as it was, and no partial body is left beside it.
TEST_F(Download, FailuresOnEveryAttemptLeaveTheExistingFileAlone) {
    // Large enough that a body cut part way still shows a nonzero amount: the whole is about 0.29
    // MB, and the cut case expects 0.1 MB in its message.
    const std::string body(300'000, 'b');
    struct Case {
        Fault fault;
        std::string expected_hash;
        std::string fail_line;  // the first "  FAIL: " line, as a pattern
        std::string error;
    };
    const std::vector<Case> cases{
        {Fault::always_404, hash_of(body), R"(  FAIL: HTTP 404 Not Found downloading f\.bin \(attempt 1/3\))",
         "HTTP 404 Not Found"},
        {Fault::wrong_bytes, hash_of(body),
         "  FAIL: Hash mismatch for f\\.bin \\(attempt 1/3\\): expected " + hash_of(body).substr(0, 16) +
             "\\.\\. got [0-9a-f]{16}\\.\\.",
         "Hash mismatch after 3 attempts"},
        {Fault::none,
         [&] {
             // The server sends the right bytes here and only the spelling of the expected hash
             // differs. The comparison is by exact text, so an uppercase digest counts as a
             // mismatch on every attempt.
             std::string upper = hash_of(body);
             for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return upper;
         }(),
         "  FAIL: Hash mismatch for f\\.bin \\(attempt 1/3\\).*", "Hash mismatch after 3 attempts"},
        {Fault::cut_mid_body, hash_of(body),
         R"(  FAIL: Read error downloading f\.bin after 0\.1 MB \(attempt 1/3\): .+ \(after [0-9]+\.[0-9]s\))",
         "Read error after 3 attempts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        server.serve("primary", "files/f.bin", body, c.fault);
        const auto destination = dir / "f.bin";
        // Written again for each case, so the later comparison shows that this very download left
        // the file alone.
        test::write_file(destination, "installed");

        test::StderrCapture capture;
        auto result = fetch("files/f.bin", destination, c.expected_hash);
        // Must be fatal, because reading error() from a result that holds a value is undefined.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(test::read_file(destination), "installed");
        EXPECT_FALSE(std::filesystem::exists(download_temp_path(destination)));

        std::vector<std::string> fails;
        for (const auto& line : capture.lines())
            if (line.starts_with("  FAIL: ")) fails.push_back(line);
        // The count is asserted before indexing, and it also proves that all three attempts were
        // made and that each logged exactly one failure.
        ASSERT_EQ(fails.size(), 3u);
        EXPECT_THAT(fails[0], MatchesRegex(c.fail_line));
        EXPECT_THAT(fails[2], HasSubstr("(attempt 3/3)"));
    }
}

// Calls download_file directly because the address has to point at a port where nothing answers,
// not at the fixture's server. The size and hash play no part, as no body ever arrives.
TEST_F(Download, NoAnswerIsANetworkError) {
    const auto url = "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/files/x.bin";
    test::StderrCapture capture;
    auto result = download_file(*client, url, dir / "x.bin", empty_sha, 0, *status, "x.bin", fast);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), MatchesRegex("Network error: .+"));
    std::vector<std::string> fails;
    for (const auto& line : capture.lines())
        if (line.starts_with("  FAIL: ")) fails.push_back(line);
    ASSERT_EQ(fails.size(), 3u);
    EXPECT_THAT(fails[1], MatchesRegex(R"(  FAIL: Network error downloading x\.bin \(attempt 2/3\): .+)"));
    // The returned error carries the cause of the last attempt. Cutting the "Network error: "
    // prefix from it must leave exactly the text that ends the third log line.
    EXPECT_EQ(fails[2], "  FAIL: Network error downloading x.bin (attempt 3/3): " +
                            result.error().substr(std::string("Network error: ").size()));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bin"));
}

// 25 MB in one go: a progress line after every 10,000,000 bytes.
TEST_F(Download, ProgressIsReportedAfterEveryTenMillionBytes) {
    std::string body(25'000'000, '\0');
    // The bytes repeat with a period of 251, which does not divide the usual power-of-two buffer
    // sizes, so a lost or repeated buffer would shift the pattern and change the hash.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7919 % 251);
    const std::string hash = hash_of(body);
    // The same body goes out once with its length announced and once chunked, without it. Only the
    // first form lets the download work out a total and a percentage.
    for (const Fault fault : {Fault::none, Fault::chunked}) {
        server.serve("primary", "files/big.pak", body, fault);
        // The observer keeps adding to the same vector, so the texts of the previous round have to
        // go before the next exact comparison.
        texts.clear();
        test::StderrCapture capture;
        ASSERT_TRUE(fetch("files/big.pak", dir / "big.pak", hash));
        EXPECT_EQ(std::filesystem::file_size(dir / "big.pak"), body.size());

        std::vector<std::string> progress;
        bool announced = false;
        for (const auto& line : capture.lines()) {
            if (line.starts_with("  Progress: ")) progress.push_back(line);
            if (line.starts_with("  Content-Length: ")) announced = true;
        }
        // Reports fall due at 10 and 20 million bytes; the next would be at 30 million, beyond the
        // 25 million served.
        ASSERT_EQ(progress.size(), 2u);
        if (fault == Fault::none) {
            EXPECT_TRUE(announced);
            // A MB here is 1,048,576 bytes: 25,000,000 bytes give 23.8, and 10,000,000 give 9.5,
            // or 40%. The patterns accept somewhat more, since a report follows the piece that
            // crosses the mark and that piece may end past it.
            EXPECT_THAT(progress[0],
                        MatchesRegex(R"(  Progress: 9\.[5-9]/23\.8 MB \(4[0-9]\.[0-9]%\) at [0-9]+\.[0-9]{2} MB/s)"));
            EXPECT_THAT(progress[1], MatchesRegex(R"(  Progress: 19\.[1-9]/23\.8 MB \(8[0-9]\.[0-9]%\) at .*)"));
            EXPECT_THAT(texts, ElementsAre(MatchesRegex(R"(Downloading: big\.pak \(4[0-9]%\))"),
                                           MatchesRegex(R"(Downloading: big\.pak \(8[0-9]%\))"),
                                           "Verifying: big.pak (23.8 MB)"));
        } else {
            EXPECT_FALSE(announced);
            EXPECT_THAT(progress[0], MatchesRegex(R"(  Progress: 9\.[5-9] MB at [0-9]+\.[0-9]{2} MB/s)"));
            // Without a total there is no percentage to show, so progress goes to the log only and
            // the status stays silent until verification.
            EXPECT_THAT(texts, ElementsAre("Verifying: big.pak (23.8 MB)"));
        }
    }
}

// A slow body reports by time; until it is verified, the installed file is
// the old one and the new bytes sit beside it.
TEST_F(Download, ASlowBodyReportsByTimeAndLeavesTheFileUntilVerified) {
    // Far below the ten million bytes of a report by size, so any progress line in this test must
    // come from the clock.
    const std::string body(50'000, 's');
    server.serve("primary", "files/slow.bin", body, Fault::slow_body);
    // Longer than the 100 ms reporting interval passed to fetch below, so time for a report has
    // passed whenever another piece arrives.
    server.set_slow_piece_delay(150ms);
    const auto destination = dir / "slow.bin";
    test::write_file(destination, "installed");

    bool old_while_downloading = false;
    bool temp_while_downloading = false;
    // Looks at the disk from inside the status callback, the one moment when the test can see a
    // download still in progress. The flags are assigned anew at each report, so they end up
    // holding what the last one saw.
    status->set_observer([&](const UpdateStatus& s) {
        if (s.status_text.starts_with("Downloading: ")) {
            old_while_downloading = test::read_file(destination) == "installed";
            temp_while_downloading = std::filesystem::exists(download_temp_path(destination));
        }
        texts.push_back(s.status_text);
    });
    test::StderrCapture capture;
    ASSERT_TRUE(fetch("files/slow.bin", destination, hash_of(body), DownloadPacing{10ms, 100ms}));
    EXPECT_EQ(test::read_file(destination), body);
    EXPECT_TRUE(old_while_downloading);
    EXPECT_TRUE(temp_while_downloading);
    int progress = 0;
    for (const auto& line : capture.lines())
        if (line.starts_with("  Progress: 0.")) ++progress;
    EXPECT_GE(progress, 2);
    // This observer records repeated texts as well, and how many reports there are depends on
    // timing, so the test asks only that one of them has this form.
    EXPECT_THAT(texts, ::testing::Contains(MatchesRegex(R"(Downloading: slow\.bin \([0-9]+%\))")));
}

TEST_F(Download, AFolderThatCannotBeMadeEndsAtOnce) {
    const std::string body = "x";
    server.serve("primary", "files/x.bin", body);
    // A regular file sits where the parent folder belongs, which makes creating that folder fail
    // whatever the permissions of the user running the test.
    test::write_file(dir / "blocker", "a file where a folder should be");
    const auto destination = dir / "blocker" / "x.bin";

    test::StderrCapture capture;
    auto result = fetch("files/x.bin", destination, hash_of(body));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), MatchesRegex("Failed to create dir: .+"));
    // One hit shows that the request had already gone out when the folder failed, and that no
    // second attempt followed: asking the server again could not cure a local error.
    EXPECT_EQ(server.hits("primary", "files/x.bin"), 1);
    EXPECT_THAT(capture.lines(), ::testing::Contains(MatchesRegex("  FAIL: Could not create directory " +
                                                                  literally(dir / "blocker") + ": .+")));
}

TEST_F(Download, ADestinationThatCannotBeReplacedEndsAtOnce) {
    const std::string body = "x";
    server.serve("primary", "files/x.bin", body);
    const auto destination = dir / "x.bin";
    // A folder with something in it cannot be replaced by a file, so the download fails at its
    // last step, after the body has been fetched and written beside it.
    std::filesystem::create_directories(destination / "inside");

    test::StderrCapture capture;
    auto result = fetch("files/x.bin", destination, hash_of(body));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), MatchesRegex("Failed to create " + literally(destination) + ": .+"));
    EXPECT_EQ(server.hits("primary", "files/x.bin"), 1);
    // The failed replacement must neither empty the folder in the way nor leave the temporary file
    // behind.
    EXPECT_TRUE(std::filesystem::exists(destination / "inside"));
    EXPECT_FALSE(std::filesystem::exists(download_temp_path(destination)));
    EXPECT_THAT(capture.lines(),
                ::testing::Contains(MatchesRegex("  FAIL: Could not create file " + literally(destination) + ": .+")));
}

}  // namespace
}  // namespace vaelmoor

namespace vaelmoor {
namespace {

// The size passed to fetch is an upper limit that is enforced while the body arrives; without it
// an endless body would never let the download finish.
TEST_F(Download, MoreBytesThanTheManifestSizeEndEveryAttempt) {
    for (const Fault fault : {Fault::long_length, Fault::endless}) {
        const std::string piece(65536, 'p');
        server.serve("primary", "big.bin", piece, fault);
        test::StderrCapture capture;
        // The limit is 4 * 65,536 = 262,144 bytes. The hash is that of a single piece, yet the
        // reported error concerns the size, so that check comes before any verdict on the hash.
        auto result = fetch("big.bin", dir / "big.bin", hash_of(piece), fast, piece.size() * 4);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Size mismatch after 3 attempts");
        const auto lines = capture.lines();
        EXPECT_EQ(
            std::ranges::count_if(lines, [](const auto& l) { return l.starts_with("  FAIL: Size mismatch for "); }), 3);
        EXPECT_FALSE(std::filesystem::exists(dir / "big.bin"));
        EXPECT_FALSE(std::filesystem::exists(download_temp_path(dir / "big.bin")));
    }
    // Refused at the head: the announced length alone is too much.
    server.serve("primary", "big.bin", "x", Fault::long_length);
    test::StderrCapture capture;
    (void)fetch("big.bin", dir / "big.bin", hash_of("x"), fast, 1);
    // The figure in the message is the announced length, 1,073,741,824 bytes, and not a count of
    // bytes received.
    EXPECT_THAT(capture.text(), HasSubstr("  FAIL: Size mismatch for big.bin (attempt 1/3): expected 1 bytes, got at "
                                          "least 1073741824\n"));
}

// The address goes out as it was built on both systems' HTTP stacks, so a
// server finds each name in one escaped form and decodes it back.
TEST_F(Download, AnEscapedAddressReachesTheServerAsItWasBuilt) {
    // Mixes characters that have a meaning in an address with a two-byte UTF-8 letter. The percent
    // sign matters most: left as it is, it would be read as the start of an escape.
    const std::string name = "100% #1 a+b&c=d caf\xC3\xA9.txt";
    server.serve("primary", "files/data/" + name, "served");
    ASSERT_TRUE(download_file(*client, file_address(server.base("primary"), "data/" + name), dir / "x.txt",
                              hash_of("served"), 6, *status, name, fast));
    EXPECT_EQ(test::read_file(dir / "x.txt"), "served");
    // Compares the raw request target before any decoding. The single element also shows that one
    // request was enough.
    EXPECT_THAT(server.requested_targets(),
                ElementsAre("/primary/files/data/100%25%20%231%20a%2Bb%26c%3Dd%20caf%C3%A9.txt"));
}

#ifndef _WIN32
// A link planted where the body goes, at the temporary or the final name,
// must not carry it into another account's file.
TEST_F(Download, LinksAtTheFilesNamesAreReplacedNotWrittenThrough) {
    // A separate folder stands for the place a link could lead to, so anything written through a
    // link shows up there.
    test::TempDir outside;
    test::write_file(outside / "victim", "keep me");
    const std::string body = "game data";
    server.serve("primary", "files/x.bin", body);
    server.serve("primary", "files/bad.bin", body, Fault::wrong_bytes);
    const auto destination = dir / "data" / "x.bin";
    std::filesystem::create_directories(dir / "data");
    for (const bool at_temporary : {true, false}) {
        // The two targets catch different mistakes: writing through a link to an existing file
        // changes that file, while writing through a dangling link creates a new one.
        for (const char* target : {"victim", "not yet there"}) {
            SCOPED_TRACE(std::string(at_temporary ? "temporary" : "final") + " name links to " + target);
            // The round before left a regular file here, and create_symlink fails if its name is
            // taken.
            std::filesystem::remove(destination);
            const auto link = at_temporary ? download_temp_path(destination) : destination;
            std::filesystem::create_symlink(outside / target, link);
            ASSERT_TRUE(fetch("files/x.bin", destination, hash_of(body)));
            EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(destination)));
            EXPECT_EQ(test::read_file(destination), body);
            // Asking symlink_status looks at the name itself. A plain exists() follows links and
            // would report a leftover dangling link as absent.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(download_temp_path(destination))));
            EXPECT_EQ(test::read_file(outside / "victim"), "keep me");
            EXPECT_FALSE(std::filesystem::exists(outside / "not yet there"));
        }
    }
    // A body that never verifies goes nowhere either.
    std::filesystem::create_symlink(outside / "victim", download_temp_path(dir / "bad.bin"));
    EXPECT_FALSE(fetch("files/bad.bin", dir / "bad.bin", hash_of(body)));
    EXPECT_EQ(test::read_file(outside / "victim"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(download_temp_path(dir / "bad.bin"))));
}
#endif

TEST_F(Download, AFinallyFailedDownloadRemovesOnlyTheFoldersItMade) {
    std::filesystem::create_directories(dir / "kept");
    server.serve("primary", "a.bin", "served", Fault::wrong_bytes);
    // Here kept exists beforehand, while new and deeper are made by the download, so exactly those
    // two have to disappear again when it gives up.
    auto result = fetch("a.bin", dir / "kept" / "new" / "deeper" / "a.bin", hash_of("served"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Hash mismatch after 3 attempts");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "kept"));
    EXPECT_FALSE(std::filesystem::exists(dir / "kept" / "new"));

    // A folder that gained other content meanwhile stays with it.
    test::write_file(dir / "kept" / "other" / "mine.txt", "mine");
    // The folder other already holds a file when this download starts; removing folders after the
    // failure must stop at it and not delete its content.
    result = fetch("a.bin", dir / "kept" / "other" / "a.bin", hash_of("served"));
    ASSERT_FALSE(result);
    EXPECT_EQ(test::read_file(dir / "kept" / "other" / "mine.txt"), "mine");
}
}  // namespace
}  // namespace vaelmoor
