/*
 * Runs the whole update worker against a loopback server and a temporary installation, then
 * compares the files on disk, the status writes, the log and the requests made. A test publishes a
 * signed release, which may also lay down the files installed beforehand, and calls run, which
 * works on the calling thread and returns at the end of the update. The fixture holds the server,
 * the signing key, the settings and the shared status. The last two large tests compare runs with
 * several workers against a run with one, taking the single worker as the reference.
 */
#include "update/update_worker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <array>
#include <nlohmann/json.hpp>
#include <random>

#include "core/jobs.hpp"
#include "core/sha256.hpp"
#include "release_signing.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"
#include "support/process_run.hpp"
#include "support/stderr_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/update_server.hpp"
#include "update/manifest.hpp"
#include "update/self_update.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;
using Json = nlohmann::json;

std::string hash_of(std::string_view bytes) { return hex_digest(sha256(bytes)); }

// One file of a test release.
struct ReleaseFile {
    std::string path;       // as the manifest spells it
    std::string content;    // what the server serves and the manifest hashes
    std::string installed;  // what is in the installation beforehand ("" = nothing)
    std::optional<std::string> platform = std::nullopt;
    // The way the server misbehaves for this file. The manifest still lists the true hash and size
    // of the content, so damage shows up as a mismatch.
    Fault fault = Fault::none;
    std::string served_as = "";  // path under "files/" when not the manifest path
};

// Status text and progress after each write, consecutive repeats dropped.
using Step = std::pair<std::string, float>;

// Progress is computed in floating point, so it is matched within 1e-5 while the text must match
// exactly.
auto S(const std::string& text, float progress) { return Pair(text, ::testing::FloatNear(progress, 1e-5f)); }

// What one run reports, in order: every status write, every log line (with
// the download traces' times and speeds masked), the end and "version.json".
struct RunReport {
    std::vector<Step> steps;
    std::vector<std::string> log;
    UpdateStatus end;
    std::optional<std::string> version_json;
};

// Makes log lines of two runs comparable. Lines of the download trace have each run of digits
// reduced to one "#", and read errors lose the time after which they came; other lines pass
// unchanged, so the counts and names in them are still compared exactly.
std::string without_timings(const std::string& line) {
    if (line.starts_with("  FAIL: Read error ")) {
        // The time is the last bracket of the line. Searching from the end keeps an earlier "
        // (after " in the error text from cutting off too much.
        const auto at = line.rfind(" (after ");
        return at == std::string::npos ? line : line.substr(0, at) + " (after #s)";
    }
    if (!line.starts_with("  HTTP ") && !line.starts_with("  Downloaded ") && !line.starts_with("  Progress: "))
        return line;
    std::string masked;
    // A digit is dropped when the text so far already ends in "#", so "12.5 MB" and "340.75 MB"
    // both become "#.# MB". The number of digits therefore cannot make two lines differ.
    for (const char c : line)
        if (!std::isdigit(static_cast<unsigned char>(c)) || masked.empty() || masked.back() != '#')
            masked.push_back(std::isdigit(static_cast<unsigned char>(c)) ? '#' : c);
    return masked;
}

// One installation, server and key for each test. The settings point the worker at them, so a test
// changes only the part it is about.
class UpdateWorker : public ::testing::Test {
protected:
    // Can be run again within a test: it makes a new key, puts both base addresses back and
    // attaches the observer to whatever status is current.
    void SetUp() override {
        auto generated = ReleaseKey::generate();
        ASSERT_TRUE(generated) << generated.error();
        key.emplace(std::move(*generated));
        std::filesystem::create_directories(install);
        settings.primary_base = server.base("primary");
        settings.secondary_base = server.base("secondary");
        settings.release_pubkey = key->public_key_hex();
        // The folder is looked up when the worker asks for it, so a test may give install another
        // value after SetUp.
        settings.install_dir = [this]() -> std::expected<std::filesystem::path, std::string> { return install; };
        settings.pacing = DownloadPacing{1ms, 10s};
        // Only notes the folder, which lets tests check whether and when branding would start
        // without doing its work.
        settings.start_branding = [this](const std::filesystem::path& dir) { branding_starts.push_back(dir); };
        // The observer belongs to this one status object. A test that puts a new status in its
        // place records no steps until an observer is set again.
        status->set_observer([this](const UpdateStatus& s) {
            const Step step{s.status_text, s.progress};
            // Some writes change other fields, such as the news. Dropping repeats keeps these out
            // of the expected sequences.
            if (steps.empty() || steps.back() != step) steps.push_back(step);
        });
    }

    // Builds the manifest the way a release would, with the hash and size taken from the content.
    // Platform and deleted_files are left out when not given, since a missing member is a case of
    // its own for the reader.
    static Json manifest_of(const std::vector<ReleaseFile>& files, const std::vector<std::string>& deleted = {}) {
        Json manifest = {{"version", "1.4.0"}, {"build_time", "2026-01-01T00:00:00Z"}, {"files", Json::object()}};
        for (const auto& file : files) {
            Json info = {{"hash", hash_of(file.content)}, {"size", file.content.size()}};
            if (file.platform) info["platform"] = *file.platform;
            manifest["files"][file.path] = info;
        }
        if (!deleted.empty()) manifest["deleted_files"] = deleted;
        return manifest;
    }

    std::string signed_text(const Json& manifest) const {
        // The failure is only noted with EXPECT because ASSERT returns without a value and cannot
        // be used in a function that returns a string. The empty text returned then fails the test
        // later on.
        auto text = sign_manifest(manifest.dump(), *key);
        EXPECT_TRUE(text) << text.error();
        return text.value_or("");
    }

    // Publishes the release at `base`: its signed manifest, and its files
    // where the download address rule expects them. Installs what is
    // installed beforehand.
    Json publish(const std::vector<ReleaseFile>& files, const std::vector<std::string>& deleted = {},
                 std::string_view base = "primary") {
        // The unsigned form is kept for the return value, so a test can compare the saved record
        // with it.
        Json manifest = manifest_of(files, deleted);
        server.serve(base, "manifest.json", signed_text(manifest));
        for (const auto& file : files) {
            std::string served = file.served_as.empty() ? file.path : file.served_as;
            // The address may differ from the manifest path: files under "packed" are expected
            // directly under "files/", so their tests pass served_as.
            server.serve(base, "files/" + served, file.content, file.fault);
            if (!file.installed.empty()) test::write_file(installed(file.path), file.installed);
        }
        return manifest;
    }

    // The manifest may use backslashes, which are ordinary characters in a POSIX file name.
    // "packed\a.dat" therefore becomes packed/a.dat below the installation.
    std::filesystem::path installed(std::string path) const {
        for (auto& c : path)
            if (c == '\\') c = '/';
        return install / path;
    }

    // The worker runs on this thread, so the update is over when it returns. The log is replaced
    // and not extended, so after a second run it shows that run alone.
    UpdateStatus run() {
        test::StderrCapture capture;
        update_worker(status, settings);
        log = capture.lines();
        return *status->snapshot();
    }

    // A fresh run that keeps every status write.
    RunReport run_recorded() {
        // A new status gives each recorded run the same starting values. It is also needed because
        // the observer below refers to the local report of this call.
        status = make_update_status();
        RunReport report;
        // Unlike the observer of SetUp this one keeps repeats, so two runs are compared write for
        // write.
        status->set_observer([&](const UpdateStatus& s) { report.steps.emplace_back(s.status_text, s.progress); });
        report.end = run();
        std::ranges::transform(log, std::back_inserter(report.log), without_timings);
        // The text stays unset when nothing was saved, which keeps "no record" apart from an empty
        // one.
        if (std::filesystem::exists(install / "version.json"))
            report.version_json = test::read_file(install / "version.json");
        return report;
    }

    bool logged(const std::string& line) const { return std::ranges::find(log, line) != log.end(); }
    // Paths are given as the server sees them, with the base name in front, such as
    // "/primary/files/a.dat".
    bool requested(const std::string& path) const {
        const auto paths = server.requested_paths();
        return std::ranges::find(paths, path) != paths.end();
    }

    // Development mode would skip the downloads, so a variable set in the surrounding environment
    // must not reach these tests.
    test::EnvGuard no_dev{"OVYX_DEV", std::nullopt};
    test::UpdateServer server;
    test::TempDir root;
    // Initialised from root, so it has to stay declared after it. It is one level below the
    // temporary folder, which leaves room beside it for files the update must not touch.
    std::filesystem::path install = root / "Vaelmoor";
    std::optional<ReleaseKey> key;
    UpdateWorkerSettings settings;
    UpdateStatusHandle status = make_update_status();
    std::vector<Step> steps;
    std::vector<std::string> log;
    std::vector<std::filesystem::path> branding_starts;
};

// The installed bytes equal the released ones, so these files are checked but never need a
// download.
std::vector<ReleaseFile> up_to_date_files(int count) {
    std::vector<ReleaseFile> files;
    for (int i = 0; i < count; ++i) {
        const std::string content = "content of file " + std::to_string(i);
        files.push_back({"data/file" + std::to_string(i) + ".bin", content, content});
    }
    return files;
}

TEST_F(UpdateWorker, AFullRunFetchesWhatDiffersAndSavesTheManifest) {
    // Eight files already match, one differs and one is missing: ten files to check and two to
    // fetch. The numbers in the expected steps rest on this.
    auto files = up_to_date_files(8);
    files.push_back({"packed\\a.dat", "new pack", "old pack", std::nullopt, Fault::none, "a.dat"});
    files.push_back({"data/maps/m1.map", "new map", ""});
    server.serve("primary", "news.txt", "Line one\r\nLine two\n\nLast");
    // The second path does not exist, and deleting it must not count as a failure.
    const Json manifest = publish(files, {"old/obsolete.txt", "never/there.txt"});
    test::write_file(install / "old" / "obsolete.txt", "obsolete");
    // A .dat file under "packed" that the manifest does not list is removed as stale. The .txt
    // beside it shows that the sweep leaves other kinds of file alone.
    test::write_file(install / "packed" / "stale.dat", "stale");
    test::write_file(install / "packed" / "keep.txt", "not a pack");

    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Ready to play!");
    EXPECT_TRUE(end.finished);
    EXPECT_FALSE(end.working);
    EXPECT_FALSE(end.error);
    EXPECT_FALSE(end.restart_required);
    EXPECT_EQ(end.news_lines, (std::vector<std::string>{"Line one", "Line two", "", "Last"}));

    EXPECT_EQ(test::read_file(install / "packed" / "a.dat"), "new pack");
    EXPECT_EQ(test::read_file(install / "data" / "maps" / "m1.map"), "new map");
    EXPECT_TRUE(requested("/primary/files/a.dat"));
    EXPECT_TRUE(requested("/primary/files/data/maps/m1.map"));
    EXPECT_FALSE(std::filesystem::exists(install / "old" / "obsolete.txt"));
    EXPECT_FALSE(std::filesystem::exists(install / "packed" / "stale.dat"));
    EXPECT_TRUE(std::filesystem::exists(install / "packed" / "keep.txt"));
    auto saved = read_manifest(test::read_file(install / "version.json"));
    ASSERT_TRUE(saved) << saved.error();
    // The records are compared after reading, so the layout of the saved text is free to change.
    EXPECT_EQ(*saved, *read_manifest(manifest.dump()));

    // The order of the two downloads is the manifest map's own, which the
    // plan's lines show.
    const auto need = [&](const std::string& path) {
        return std::ranges::find_if(log, [&](const std::string& line) { return line.starts_with("  Need: " + path); });
    };
    const bool pack_first = need("packed\\a.dat") < need("data/maps/m1.map");
    ASSERT_NE(need("packed\\a.dat"), log.end());
    ASSERT_NE(need("data/maps/m1.map"), log.end());
    const std::string first = pack_first ? "a.dat" : "m1.map";
    const std::string second = pack_first ? "m1.map" : "a.dat";
    // Two downloads share the stretch from 0.2 to 0.8, so the second starts at 0.2 + 0.6 * 1/2 =
    // 0.5. The check covers 0.85 to 0.95 and reports after every fifth file here: 5 of 10 gives
    // 0.85 + 0.1 * 5/10 = 0.9.
    EXPECT_THAT(steps, ElementsAre(S("Connecting to update server...", 0.05f), S("Checking for updates...", 0.1f),
                                   S("Downloading 2 files...", 0.2f), S("Downloading: " + first, 0.2f),
                                   S("Verifying: " + first + " (0.0 MB)", 0.2f), S("Downloading: " + second, 0.5f),
                                   S("Verifying: " + second + " (0.0 MB)", 0.5f), S("Verifying files...", 0.85f),
                                   S("Verifying files... (5/10)", 0.9f), S("Verifying files... (10/10)", 0.95f),
                                   S("Finalizing...", 0.98f), S("Ready to play!", 1.0f)));

    EXPECT_TRUE(logged("Install dir: " + install.string()));
    EXPECT_TRUE(logged("Files to update: 2 (2 game files, 0 launcher)"));
    // The content is 8 bytes, which rounds to 0.00 MB, and the hash is cut to its first 16 digits.
    EXPECT_TRUE(logged("  Need: packed\\a.dat (0.00 MB, hash: " + hash_of("new pack").substr(0, 16) + "..)"));
    EXPECT_TRUE(logged("Base URL: " + server.base("primary")));
    EXPECT_TRUE(logged("Removing stale file: stale.dat"));
    EXPECT_TRUE(logged("All downloads and verification passed \u2014 saving version.json"));
    EXPECT_THAT(log, Not(Contains(HasSubstr("Verification failed"))));
    EXPECT_THAT(branding_starts, ElementsAre(install));
}

TEST_F(UpdateWorker, AnUpToDateInstallationOnlySavesTheManifest) {
    server.serve("primary", "news.txt", "");
    const Json manifest = publish(up_to_date_files(3));
    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Ready to play!");
    EXPECT_TRUE(end.finished);
    EXPECT_TRUE(end.news_lines.empty());
    // With nothing to fetch, the download, verification and finalizing steps are all skipped and
    // the status goes straight from 0.1 to 1.0.
    EXPECT_THAT(steps, ElementsAre(S("Connecting to update server...", 0.05f), S("Checking for updates...", 0.1f),
                                   S("Ready to play!", 1.0f)));
    EXPECT_EQ(*read_manifest(test::read_file(install / "version.json")), *read_manifest(manifest.dump()));
    EXPECT_THAT(log, Not(Contains(HasSubstr("Files to update"))));
    EXPECT_TRUE(branding_starts.empty());
    // The manifest and the news may be requested, but no released file.
    for (const auto& path : server.requested_paths()) EXPECT_FALSE(path.starts_with("/primary/files/")) << path;
}

TEST_F(UpdateWorker, ASecondaryBaseServesWhenThePrimaryManifestFails) {
    // The primary's manifest is signed, but by another key.
    auto other = ReleaseKey::generate();
    ASSERT_TRUE(other);
    const std::vector<ReleaseFile> files{{"game.bin", "from the secondary", "old"}};
    Json manifest = manifest_of(files);
    // The manifest names the primary as its base, yet the files must come from the base whose
    // manifest was accepted. Both bases hold game.bin with different bytes, so the installed
    // content tells which one was used.
    manifest["base_url"] = server.base("primary");
    server.serve("primary", "manifest.json", sign_manifest(manifest.dump(), *other).value());
    server.serve("primary", "files/game.bin", "from the primary");
    server.serve("secondary", "manifest.json", signed_text(manifest));
    server.serve("secondary", "files/game.bin", "from the secondary");
    server.serve("secondary", "news.txt", "mirror news");

    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Ready to play!");
    EXPECT_EQ(end.news_lines, std::vector<std::string>{"mirror news"});
    EXPECT_EQ(test::read_file(install / "game.bin"), "from the secondary");
    EXPECT_FALSE(requested("/primary/files/game.bin"));
    EXPECT_TRUE(
        logged("[LAUNCHER] Manifest verification error: "
               "Manifest signature verification FAILED - possible tampering!"));
    EXPECT_TRUE(logged("Base URL: " + server.base("secondary")));
}

// Anyone who can answer the update address could otherwise fill the
// player's memory before any signature is checked.
TEST_F(UpdateWorker, EndlessNewsAndManifestMoveOnToTheSecondaryBase) {
    const std::vector<ReleaseFile> files{{"game.bin", "game", "game"}};
    // Neither body ends, so the run can finish only if the worker stops reading at some point. The
    // manifest starts like real JSON and breaks off inside a string.
    server.serve("primary", "news.txt", std::string(65536, 'n'), Fault::endless);
    server.serve("primary", "manifest.json", "{\"version\":\"" + std::string(65536, '9'), Fault::endless);
    publish(files, {}, "secondary");
    server.serve("secondary", "news.txt", "mirror news");

    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Ready to play!");
    EXPECT_EQ(end.news_lines, std::vector<std::string>{"mirror news"});
    EXPECT_TRUE(std::filesystem::exists(install / "version.json"));
}

TEST_F(UpdateWorker, WithoutAVerifiedManifestTheGameStartsOffline) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        // How many lines starting "[LAUNCHER] Manifest" the run may log over both bases. A base
        // that cannot be reached or has no manifest adds none.
        int logged_errors;
    };
    const std::vector<Case> cases{
        {"unreachable",
         [this] {
             // An address on this machine where nothing listens, so the connection fails without
             // leaving the host.
             const std::string dead = "http://127.0.0.1:" + std::to_string(test::closed_loopback_port());
             settings.primary_base = dead + "/primary";
             settings.secondary_base = dead + "/secondary";
         },
         0},
        {"not found", [] {}, 0},
        {"unsigned at both",
         [this] {
             const std::string unsigned_text = manifest_of(up_to_date_files(1)).dump();
             server.serve("primary", "manifest.json", unsigned_text);
             server.serve("secondary", "manifest.json", unsigned_text);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the leftovers of the previous one are cleared first. The
        // new status must exist before SetUp attaches the observer to it, and arrange must come
        // after SetUp, which resets the base addresses.
        steps.clear();
        status = make_update_status();
        SetUp();
        c.arrange();
        const UpdateStatus end = run();
        EXPECT_THAT(steps, ElementsAre(S("Connecting to update server...", 0.05f), S("Checking for updates...", 0.1f),
                                       S("Ready to play (offline)", 1.0f)));
        EXPECT_TRUE(end.finished);
        EXPECT_FALSE(end.working);
        // Being offline is a normal end and not an error: the run is finished, and the player can
        // start what is installed.
        EXPECT_FALSE(end.error);
        EXPECT_FALSE(end.restart_required);
        // No base served any news, so the built-in lines from the start of the run remain.
        EXPECT_EQ(end.news_lines, UpdateStatus::builtin_news_lines());
        EXPECT_EQ(std::ranges::count_if(log, [](const auto& l) { return l.starts_with("[LAUNCHER] Manifest"); }),
                  c.logged_errors);
        EXPECT_FALSE(std::filesystem::exists(install / "version.json"));
    }
    EXPECT_TRUE(logged("[LAUNCHER] Manifest verification error: Manifest is unsigned and signatures are required"));
}

TEST_F(UpdateWorker, OnlyFilesForThisPlatformAreFetchedAndChecked) {
    // A file without a platform is meant for all. "Windows" with a capital does not match, so the
    // comparison is exact, and ovyx-client.exe is left out by its name although it has no
    // platform. Two of the five files remain.
    const std::vector<ReleaseFile> files{
        {"linux.bin", "l", "", "linux"}, {"caps.bin", "c", "", "Windows"}, {"ovyx-client.exe", "legacy", ""},
        {"win.bin", "w", "", "windows"}, {"any file.bin", "a", ""},
    };
    publish(files);
    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Ready to play!");
    EXPECT_TRUE(logged("Files to update: 2 (2 game files, 0 launcher)"));
    EXPECT_EQ(test::read_file(install / "win.bin"), "w");
    EXPECT_EQ(test::read_file(install / "any file.bin"), "a");
    EXPECT_TRUE(requested("/primary/files/any file.bin"));
    for (const char* skipped : {"linux.bin", "caps.bin", "ovyx-client.exe"}) {
        EXPECT_FALSE(requested("/primary/files/" + std::string(skipped))) << skipped;
        EXPECT_FALSE(std::filesystem::exists(install / skipped)) << skipped;
    }
    // Skipped files are absent from disk, so this also shows that the check after the downloads
    // leaves them out.
    EXPECT_THAT(log, Not(Contains(HasSubstr("Verification failed"))));
}

TEST_F(UpdateWorker, AFailedDownloadIsRepairedOnceThenReportedAndNothingIsSaved) {
    // This text is no manifest. It must not stop the update, and it must still be there afterwards
    // because the failed run saves nothing.
    test::write_file(install / "version.json", "the previous record");
    publish({{"good.bin", "good", ""}, {"bad.bin", "expected", "installed", std::nullopt, Fault::always_404}});
    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "1 file(s) failed to update \u2014 will retry next launch");
    EXPECT_EQ(end.error, "Failed: bad.bin");
    // A failed update still ends at full progress, since the run itself is over.
    EXPECT_EQ(end.progress, 1.0f);
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(test::read_file(install / "good.bin"), "good");
    // The old file stays in place until a good download can replace it.
    EXPECT_EQ(test::read_file(install / "bad.bin"), "installed");
    EXPECT_EQ(test::read_file(install / "version.json"), "the previous record");
    // Three attempts for the download and three more for the one repair.
    EXPECT_EQ(server.hits("primary", "files/bad.bin"), 6);
    EXPECT_TRUE(logged("FAILED to download bad.bin: HTTP 404 Not Found"));
    EXPECT_TRUE(logged("[LAUNCHER] Verification failed for bad.bin \u2014 hash mismatch, will re-download"));
    EXPECT_TRUE(logged("[LAUNCHER] 1 files failed verification, re-downloading..."));
    EXPECT_TRUE(logged("FAILED to repair bad.bin: HTTP 404 Not Found"));
    EXPECT_TRUE(logged("1 files FAILED \u2014 NOT saving version.json (will retry next launch): [\"bad.bin\"]"));
    EXPECT_THAT(steps, Contains(Pair("Repairing: bad.bin", ::testing::_)));
    // Finalizing belongs to the path that saves the record, so it must not show up here.
    EXPECT_THAT(steps, Not(Contains(Pair("Finalizing...", ::testing::_))));
}

// A listed file that the release also deletes is missing at the check and
// fetched again.
TEST_F(UpdateWorker, AFileMissingAtTheCheckIsRepaired) {
    publish({{"kept.bin", "kept", "kept"}, {"fresh.bin", "fresh", ""}}, {"kept.bin"});
    const UpdateStatus end = run();
    EXPECT_EQ(end.status_text, "Ready to play!");
    EXPECT_EQ(test::read_file(install / "kept.bin"), "kept");
    // The installed copy matched when the plan was made, so the only request is the one made by
    // the repair after the deletion.
    EXPECT_EQ(server.hits("primary", "files/kept.bin"), 1);
    EXPECT_TRUE(logged("[LAUNCHER] 1 files failed verification, re-downloading..."));
    EXPECT_THAT(steps, Contains(S("Repairing: kept.bin", 0.95f)));
    EXPECT_TRUE(std::filesystem::exists(install / "version.json"));
}

TEST_F(UpdateWorker, ANewLauncherIsPutBesideTheRunningOneAndARestartAsked) {
    // The manifest spells the launcher's name in capitals. It must still be recognised as the
    // launcher, or it would be treated as a game file and written to its own path.
    std::string listed_name = launcher_exe_name();
    for (auto& c : listed_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    publish({{"game.bin", "game", ""}, {listed_name, "new launcher", ""}});
    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Restart required to complete update");
    EXPECT_TRUE(end.restart_required);
    EXPECT_TRUE(end.finished);
    EXPECT_FALSE(end.working);
    EXPECT_EQ(end.progress, 1.0f);
    EXPECT_EQ(test::read_file(install / (launcher_exe_name() + ".update")), "new launcher");
    EXPECT_FALSE(std::filesystem::exists(install / listed_name));
    // The script names the launcher by its real name and not by the manifest's spelling.
    EXPECT_EQ(test::read_file(install / "update_launcher.bat"), self_update_script(launcher_exe_name()));
    EXPECT_TRUE(logged("Files to update: 2 (1 game files, 1 launcher)"));
    // The game file came first, so the launcher is the second of two downloads and starts at 0.2 +
    // 0.6 * 1/2 = 0.5.
    EXPECT_THAT(steps, Contains(S("Downloading launcher update...", 0.5f)));
    EXPECT_THAT(log, Not(Contains(HasSubstr("Verification failed"))));
    EXPECT_TRUE(std::filesystem::exists(install / "version.json"));
}

// A ".update" left by an earlier run must not be taken for this run's.
TEST_F(UpdateWorker, AFailedLauncherDownloadBesideAStaleUpdateAsksNoRestart) {
    publish({{"game.bin", "game", ""}, {launcher_exe_name(), "new launcher", "", std::nullopt, Fault::always_404}});
    // The restart must depend on this run's download having succeeded; looking only at whether the
    // file exists would give the wrong answer here.
    test::write_file(install / (launcher_exe_name() + ".update"), "stale launcher");
    const UpdateStatus end = run();

    EXPECT_FALSE(end.restart_required);
    EXPECT_FALSE(std::filesystem::exists(install / "update_launcher.bat"));
    EXPECT_EQ(end.status_text, "1 file(s) failed to update \u2014 will retry next launch");
    EXPECT_EQ(end.error, "Failed: " + launcher_exe_name());
    // A failed launcher download does not hold back the game files.
    EXPECT_EQ(test::read_file(install / "game.bin"), "game");
    EXPECT_THAT(log, Contains(::testing::StartsWith("FAILED to download launcher update: HTTP 404 Not Found")));
    EXPECT_FALSE(std::filesystem::exists(install / "version.json"));
}

// Each of these would name, on Windows or here, another file than its own
// entry: the running launcher, a device, a stream, a name that loses its dot.
TEST_F(UpdateWorker, SecondSpellingsAndWindowsImpossibleNamesAreNeverFetched) {
    const std::vector<std::string> refused{"./" + launcher_exe_name(),
                                           ".\\" + launcher_exe_name(),
                                           "data//x.bin",
                                           "data/x.bin/",
                                           "CON",
                                           "aux.txt",
                                           "NUL.txt",
                                           "trail.",
                                           "trail ",
                                           "x.txt:stream"};
    test::write_file(install / launcher_exe_name(), "the running launcher");
    std::vector<ReleaseFile> files{{"fine.bin", "fine", ""}};
    for (const auto& path : refused) files.push_back({path, "payload", "", std::nullopt, Fault::none, "x"});
    publish(files);

    const UpdateStatus end = run();

    // All ten refused paths count as failures, while fine.bin is still installed. One unusable
    // entry does not stop the rest, but it does keep the record from being saved.
    EXPECT_EQ(end.status_text, "10 file(s) failed to update \u2014 will retry next launch");
    EXPECT_FALSE(end.restart_required);
    EXPECT_EQ(test::read_file(install / launcher_exe_name()), "the running launcher");
    EXPECT_FALSE(std::filesystem::exists(install / (launcher_exe_name() + ".update")));
    EXPECT_EQ(test::read_file(install / "fine.bin"), "fine");
    EXPECT_EQ(server.hits("primary", "files/x"), 0);
    // A refusal is logged as a failed download, with a reason that begins "the path".
    for (const auto& path : refused)
        EXPECT_THAT(log, Contains(::testing::StartsWith("FAILED to download " + path + ": the path "))) << path;
    EXPECT_FALSE(std::filesystem::exists(install / "version.json"));
}

// An older release, validly signed and served again, must not replace a
// newer installation; the same release repairs it.
TEST_F(UpdateWorker, AnOlderManifestIsRefusedAtItsBaseAndTheSameVersionRepairs) {
    const std::vector<ReleaseFile> current{{"game.bin", "release two", "damaged"}};
    // Installed and offered release are both 2.0.0 but game.bin is damaged, so the run has to
    // accept an equal version in order to repair it.
    Json installed = manifest_of(current);
    installed["version"] = "2.0.0";
    // Written in the form the launcher saves, so the installed version can be read back from it.
    test::write_file(install / "version.json", write_manifest_pretty(*read_manifest(installed.dump())));

    Json old = manifest_of({{"game.bin", "release one", ""}});
    // The old release is signed with the right key. Its version alone must get it refused.
    old["version"] = "1.9.9";
    server.serve("primary", "manifest.json", signed_text(old));
    server.serve("primary", "files/game.bin", "release one");
    server.serve("secondary", "manifest.json", signed_text(installed));
    server.serve("secondary", "files/game.bin", "release two");

    UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Ready to play!");
    EXPECT_EQ(test::read_file(install / "game.bin"), "release two");
    // Refusing a manifest refuses its base, so none of the files there are fetched.
    EXPECT_FALSE(requested("/primary/files/game.bin"));
    EXPECT_TRUE(
        logged("[LAUNCHER] Manifest verification error: "
               "Manifest is older than the installed release (manifest 1.9.9, installed 2.0.0)"));
    EXPECT_EQ(read_manifest(test::read_file(install / "version.json"))->version, "2.0.0");

    // With no newer base left the launcher stays offline on what it has.
    server.serve("secondary", "manifest.json", signed_text(old));
    // The first status is already finished, so the second run gets a new one.
    status = make_update_status();
    end = run();
    EXPECT_EQ(end.status_text, "Ready to play (offline)");
    EXPECT_FALSE(end.error);
    EXPECT_EQ(test::read_file(install / "game.bin"), "release two");
    // Both bases now offer the old release and each refusal is logged. The log holds the second
    // run only, so the line from the first is not counted.
    EXPECT_EQ(std::ranges::count(log,
                                 "[LAUNCHER] Manifest verification error: Manifest is older than the installed "
                                 "release (manifest 1.9.9, installed 2.0.0)"),
              2);
}

#ifndef _WIN32
// Links that another account planted in a shared installation folder: what
// the update writes replaces them and what it removes is the link itself.
TEST_F(UpdateWorker, LinksInTheInstallationAreReplacedOrRemovedNeverWrittenThrough) {
    test::TempDir outside;
    // One outside file for each link whose target exists. Their contents are compared afterwards,
    // so a write or removal that followed a link would be noticed.
    const std::vector<std::string> victims{"record", "game", "script", "launcher", "listed", "stale"};
    for (const auto& name : victims) test::write_file(outside / name, "keep " + name);
    publish({{"game.bin", "new game", ""}, {launcher_exe_name(), "new launcher", ""}}, {"old.txt", "gone.txt"});
    namespace fs = std::filesystem;
    fs::create_directories(install / "packed");
    fs::create_symlink(outside / "record", install / "version.json");
    fs::create_symlink(outside / "game", install / "game.bin");
    fs::create_symlink(outside / "script", install / "update_launcher.bat");
    // The launcher is downloaded under this temporary name before it becomes ".update", so the
    // temporary name has to be protected as well.
    fs::create_symlink(outside / "launcher", install / (launcher_exe_name() + ".update.download"));
    fs::create_symlink(outside / "listed", install / "old.txt");
    // The target does not exist. A plain existence test follows the link and finds nothing, so the
    // worker has to look at the link itself to remove it.
    fs::create_symlink(outside / "nothing here", install / "gone.txt");
    fs::create_symlink(outside / "stale", install / "packed" / "stale.dat");

    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Restart required to complete update");
    for (const auto& name : victims) EXPECT_EQ(test::read_file(outside / name), "keep " + name);
    EXPECT_FALSE(fs::exists(outside / "nothing here"));
    // symlink_status does not follow links, so a regular file here means that the link was
    // replaced and not written through.
    for (const char* name : {"version.json", "game.bin", "update_launcher.bat"})
        EXPECT_EQ(fs::symlink_status(install / name).type(), fs::file_type::regular) << name;
    EXPECT_EQ(test::read_file(install / "game.bin"), "new game");
    EXPECT_EQ(test::read_file(install / (launcher_exe_name() + ".update")), "new launcher");
    EXPECT_EQ(test::read_file(install / "update_launcher.bat"), self_update_script(launcher_exe_name()));
    EXPECT_EQ(read_manifest(test::read_file(install / "version.json"))->version, "1.4.0");
    // exists on the path would also be false for a link left dangling. Asking for the status of
    // the link shows that it is really gone.
    for (const char* name : {"old.txt", "gone.txt", "packed/stale.dat"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(install / name))) << name;
}

// A player who moved a game folder to another disk and left a link in its
// place keeps a working installation.
TEST_F(UpdateWorker, AFolderThePlayerLinkedElsewhereKeepsWorking) {
    namespace fs = std::filesystem;
    const auto elsewhere = root / "other disk" / "packed";
    // The files are laid down behind the link because publish is given no installed content here.
    test::write_file(elsewhere / "kept.dat", "kept");
    test::write_file(elsewhere / "stale.dat", "stale");
    test::write_file(elsewhere / "old.bin", "old");
    fs::create_directory_symlink(elsewhere, install / "packed");
    publish({{"packed/kept.dat", "kept", ""}, {"packed/new.dat", "new", "", std::nullopt, Fault::none, "new.dat"}},
            {"packed/old.bin"});

    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "Ready to play!");
    // The other half of the rule in the test above: a link in place of a folder is followed and
    // kept, while a link in place of a file is replaced.
    EXPECT_TRUE(fs::is_symlink(install / "packed"));
    EXPECT_EQ(test::read_file(elsewhere / "new.dat"), "new");
    EXPECT_EQ(test::read_file(elsewhere / "kept.dat"), "kept");
    EXPECT_FALSE(fs::exists(elsewhere / "stale.dat"));
    EXPECT_FALSE(fs::exists(elsewhere / "old.bin"));
    // The hash was read through the link and matched, so there was no reason to fetch the file.
    EXPECT_FALSE(requested("/primary/files/kept.dat"));
    EXPECT_TRUE(fs::exists(install / "version.json"));
}
#endif

TEST_F(UpdateWorker, DevelopmentModeFetchesNothing) {
    for (const bool by_folder : {false, true}) {
        SCOPED_TRACE(by_folder ? "folder named release" : "OVYX_DEV");
        // Lives for one pass of the loop, so the variable is put back before the pass that relies
        // on the folder name alone.
        std::optional<test::EnvGuard> dev;
        if (by_folder)
            install = root / "release";
        else
            dev.emplace("OVYX_DEV", "");
        // Needed for the second pass, whose folder SetUp did not create.
        std::filesystem::create_directories(install);
        publish({{"game.bin", "new", "old"}});
        status = make_update_status();
        const UpdateStatus end = run();
        EXPECT_EQ(end.status_text, "Ready to play!");
        // The file differs from the release and would be replaced in a normal run.
        EXPECT_EQ(test::read_file(install / "game.bin"), "old");
        EXPECT_FALSE(requested("/primary/files/game.bin"));
    }
    EXPECT_TRUE(branding_starts.empty());
}

TEST_F(UpdateWorker, PathsThatLeaveTheInstallationAreNeverUsed) {
    // A NUL would cut the path short: "nul", or the launcher itself.
    const std::vector<std::string> unsafe{"../outside.txt",
                                          "/abs.txt",
                                          "C:\\evil.txt",
                                          "data\\..\\..\\up.txt",
                                          "\\\\server\\share\\x.txt",
                                          std::string("nul\0trunc.txt", 13),
                                          launcher_exe_name() + std::string("\0.dat", 5)};
    std::vector<ReleaseFile> files{{"fine.bin", "fine", ""}};
    for (const auto& path : unsafe) files.push_back({path, "payload", "", std::nullopt, Fault::none, "x"});
    test::write_file(root / "victim.txt", "keep me");
    // The same file is named once by climbing out of the installation and once by its absolute
    // path. Neither may delete it.
    publish(files, {"../victim.txt", (root / "victim.txt").string()});
    // Counting the entries beside the installation before and after catches a stray file under
    // whatever name it was written.
    const auto before = std::distance(std::filesystem::directory_iterator(root.path()), {});

    const UpdateStatus end = run();

    EXPECT_EQ(end.status_text, "7 file(s) failed to update \u2014 will retry next launch");
    EXPECT_FALSE(std::filesystem::exists(install / "nul"));
    EXPECT_FALSE(std::filesystem::exists(install / launcher_exe_name()));
    EXPECT_EQ(test::read_file(install / "fine.bin"), "fine");
    EXPECT_EQ(test::read_file(root / "victim.txt"), "keep me");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), before);
    EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
    EXPECT_EQ(server.hits("primary", "files/x"), 0);
    // A NUL stands in its line as an escape: the line is text to the end.
    const auto logged = [](const std::string& path) {
        // Hides the fixture's function of the same name within this test. Each NUL becomes the
        // four characters \x00, which is how the log has to show it.
        std::string out;
        for (const char c : path) out += c == '\0' ? std::string("\\x00") : std::string(1, c);
        return out;
    };
    for (const auto& path : unsafe)
        EXPECT_THAT(log, Contains(::testing::StartsWith("FAILED to download " + logged(path) + ": the path "))) << path;
    for (const auto& line : log) EXPECT_EQ(line.find('\0'), std::string::npos) << line;
    EXPECT_THAT(log, Contains(::testing::StartsWith("[LAUNCHER] Not deleting ../victim.txt: ")));
    EXPECT_FALSE(std::filesystem::exists(install / "version.json"));
}

// A worker left half-way would keep the screens at "Finalizing..." for good.
#ifdef _WIN32
TEST_F(UpdateWorker, ABrandingThreadThatCannotBeStartedEndsTheLauncher) {
    GTEST_SKIP() << "needs fork and a process limit of 0 to make the thread start fail";
}
#else
TEST_F(UpdateWorker, ABrandingThreadThatCannotBeStartedEndsTheLauncher) {
    publish({{"game.bin", "game", ""}});
    // Runs inside the child process. The group is given up before the user because a process that
    // is no longer root may not change its group. Exit codes 4 and 5 mean that this preparation
    // failed, so they cannot be confused with the result under test.
    settings.start_branding = [](const std::filesystem::path& dir) {
        // Without root's rights the limit on processes holds; at 0 the
        // system starts no thread.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(4);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(5);
        // The real function is called here, because the failure has to come from its own attempt
        // to start a thread.
        start_branding_migration(dir);
    };
    // A child process keeps the lowered limit, the changed user and the exit away from the other
    // tests.
    const auto result = test::run_in_child([this] {
        // The worker runs as a job, as a thread of its own, so the loop below can watch the status
        // meanwhile.
        spawn_job([this] { update_worker(status, settings); });
        // Waits up to 1000 * 10 ms, about ten seconds. Code 2 means the worker finished in spite
        // of the limit and 3 that it hung; neither is the 101 expected below.
        for (int i = 0; i < 1000; ++i) {
            if (status->snapshot()->finished) return 2;
            std::this_thread::sleep_for(10ms);
        }
        return 3;
    });
    EXPECT_EQ(result.exit_code, 101) << result.stderr_text;
    EXPECT_THAT(result.stderr_text, HasSubstr("failed to spawn thread: Resource temporarily unavailable\n"));
}
#endif

TEST_F(UpdateWorker, NoInstallationFolderEndsWithTheError) {
    settings.install_dir = []() -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("No parent dir"));
    };
    const UpdateStatus end = run();
    EXPECT_EQ(end.status_text, "Error: No parent dir");
    EXPECT_EQ(end.error, "No parent dir");
    // This failure comes before the first step, so progress stays at its starting value.
    EXPECT_EQ(end.progress, 0.0f);
    EXPECT_TRUE(end.finished);
    EXPECT_FALSE(end.working);
    // The folder is settled before anything is requested from the network.
    EXPECT_TRUE(server.requested_paths().empty());
}

// Reports the first difference and not both whole sequences, which may hold hundreds of entries.
// If one sequence is the start of the other, the shorter one is shown as "(end)". For {a, b}
// against {a, c} the message gives position 1 of 2 / 2 and the two entries.
template <typename T>
void expect_same_sequence(const std::vector<T>& pooled, const std::vector<T>& walked, const char* what) {
    const auto [p, w] = std::ranges::mismatch(pooled, walked);
    EXPECT_TRUE(p == pooled.end() && w == walked.end())
        << what << " differ first at " << (p - pooled.begin()) << " of " << pooled.size() << " / " << walked.size()
        << ": " << (p == pooled.end() ? "(end)" : ::testing::PrintToString(*p)) << " against "
        << (w == walked.end() ? "(end)" : ::testing::PrintToString(*w));
}

// The check hashes files on a pool of workers; whatever their timing, a
// player and a log reader see what the one-file-at-a-time walk shows.
TEST_F(UpdateWorker, ThePoolReportsExactlyWhatTheSequentialWalkDoes) {
    // The order matters: pick returns an index into weights, which is cast straight to this type.
    enum class State { up_to_date, missing, changed, unreadable, broken, other_platform };
    struct Case {
        const char* name;
        unsigned seed;
        int files;
        std::array<int, 6> weights;  // of the states, in their order
        std::size_t workers;
    };
    // The seeds make a layout repeatable with one standard library. The standard leaves the
    // algorithm of discrete_distribution open, so another library may pick other states; the
    // expectations at the end therefore ask which states really occurred.
    const Case cases[] = {
        {"up to date", 1, 300, {1, 0, 0, 0, 0, 0}, default_file_check_workers()},
        {"every state", 2, 300, {80, 6, 6, 3, 2, 3}, default_file_check_workers()},
        {"many missing, three workers", 3, 200, {60, 30, 5, 3, 0, 2}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(c.seed);
        std::discrete_distribution<int> pick(c.weights.begin(), c.weights.end());
        std::vector<ReleaseFile> files;
        std::vector<State> states;
        for (int i = 0; i < c.files; ++i) {
            // The exponent runs from 0 to 17, so sizes stay below 131072 bytes and lean towards
            // small ones, with some empty files. The mixed sizes make the workers finish out of
            // order.
            std::string content(random() % (std::size_t(1) << (random() % 18)), '\0');
            for (auto& byte : content) byte = static_cast<char>(random());
            const auto state = static_cast<State>(pick(random));
            ReleaseFile file{"data/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin", content, ""};
            if (state == State::other_platform) file.platform = "linux";
            // Served wrong, so the download and the repair both fail.
            if (state == State::broken) file.fault = Fault::wrong_bytes;
            files.push_back(std::move(file));
            // Runs in step with files: entry i of both vectors describes the same file, which
            // lay_out relies on.
            states.push_back(state);
        }
        // The files carry no installed content, so this only fills the server. Both runs then meet
        // the same release.
        publish(files);

        const auto lay_out = [&] {
            // Each run starts from an empty folder. Otherwise the second would find what the first
            // had repaired, and its version.json.
            std::filesystem::remove_all(install);
            std::filesystem::create_directories(install);
            for (std::size_t i = 0; i < files.size(); ++i) {
                const auto path = installed(files[i].path);
                switch (states[i]) {
                    case State::up_to_date:
                        test::write_file(path, files[i].content);
                        break;
                    case State::changed:
                    case State::broken:
                        // A broken file is also laid down changed, so that the plan asks for it
                        // and the bad download is really tried.
                        test::write_file(path, files[i].content + "changed");
                        break;
                    case State::unreadable:
                        std::filesystem::create_directories(path);  // found, but cannot be read
                        break;
                    case State::missing:
                    // A file for another platform is absent like a missing one, but must not be
                    // fetched.
                    case State::other_platform:
                        break;
                }
            }
        };
        const auto run_with = [&](std::size_t workers) {
            lay_out();
            settings.file_check_workers = workers;
            return run_recorded();
        };

        // One worker gives the order that the pool has to reproduce.
        const RunReport walked = run_with(1);
        const RunReport pooled = run_with(c.workers);
        expect_same_sequence(pooled.steps, walked.steps, "status writes");
        expect_same_sequence(pooled.log, walked.log, "log lines");
        EXPECT_EQ(pooled.end, walked.end);
        EXPECT_EQ(pooled.version_json, walked.version_json);

        // The walk really met what the case lays out.
        const auto has = [&](State state) { return std::ranges::find(states, state) != states.end(); };
        const auto logged_with = [&](std::string_view part) {
            return std::ranges::any_of(walked.log, [&](const std::string& l) { return l.find(part) != l.npos; });
        };
        // A folder in the place of a file cannot be replaced by the download, and a broken file is
        // served wrong again, so both end in a failed repair.
        const bool repairs = has(State::unreadable) || has(State::broken);
        // A folder where a file should be: Windows refuses to open it, POSIX to read it.
#ifdef _WIN32
        const std::string_view folder_error = "(os error 5)";
#else
        const std::string_view folder_error = "Is a directory (os error 21)";
#endif
        EXPECT_EQ(logged_with(folder_error), has(State::unreadable));
        EXPECT_EQ(logged_with("files failed verification, re-downloading..."), repairs);
        EXPECT_EQ(walked.end.status_text, repairs ? walked.end.status_text : "Ready to play!");
        // The record is saved exactly when no file is left failed.
        EXPECT_EQ(walked.version_json.has_value(), !repairs);
        EXPECT_EQ(logged_with("  Need: "), has(State::missing) || has(State::changed) || repairs);
    }
}

}  // namespace
}  // namespace vaelmoor

namespace vaelmoor {
namespace {

// Every file and folder of the installation, with a digest of each file.
std::vector<std::string> tree_of(const std::filesystem::path& folder) {
    // Gives one sorted line for each entry, such as "data/" or "data/a.bin" followed by its
    // digest. Sorting is needed because directory iteration has no fixed order, and listing
    // folders makes an empty one left behind show up as a difference.
    std::vector<std::string> tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        std::string line = item.path().lexically_relative(folder).generic_string();
        line += item.is_directory() ? "/" : " " + hash_of(test::read_file(item.path()));
        tree.push_back(std::move(line));
    }
    std::ranges::sort(tree);
    return tree;
}

// Downloads run at once; whatever their timing, a player, a log reader and
// the installation left behind see what fetching one file at a time shows.
TEST_F(UpdateWorker, OverlappingDownloadsReportExactlyWhatOneAtATimeDoes) {
    // The order ties three things together: the weights of a case, the faults in served_with and
    // the cast from the picked index.
    enum class Kind { fetched, retried, chunked, broken, missing_online, cut, folder_in_the_way, up_to_date, other };
    struct Case {
        const char* name;
        unsigned seed;
        int files;
        std::array<int, 9> weights;  // of the kinds, in their order
        std::size_t workers;
        bool doomed_folders;
    };
    // How the server answers for each kind.
    constexpr std::array served_with = {Fault::none,        Fault::fail_twice, Fault::chunked,
                                        Fault::wrong_bytes, Fault::always_404, Fault::cut_mid_body,
                                        Fault::none,        Fault::none,       Fault::none};
    // In the second case the kinds that cannot succeed have weight 0, so it covers the path on
    // which the record is saved, while the first covers the failures.
    const Case cases[] = {
        {"failures and retries", 7, 300, {50, 8, 5, 4, 4, 3, 2, 20, 3}, 16, true},
        {"all fetched in the end, three workers", 8, 150, {60, 10, 5, 0, 0, 0, 0, 20, 2}, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(c.seed);
        std::discrete_distribution<int> pick(c.weights.begin(), c.weights.end());
        std::vector<ReleaseFile> files;
        std::vector<Kind> kinds;
        for (int i = 0; i < c.files; ++i) {
            std::string content(random() % 3000, '\0');
            for (auto& byte : content) byte = static_cast<char>(random());
            const auto kind = static_cast<Kind>(pick(random));
            // Folders that do not exist yet, some of them holding only files
            // that fail, and "packed" files served flat.
            std::string path = i % 5 == 0 ? "packed\\p" + std::to_string(i) + ".dat"
                                          : "new/n" + std::to_string(i % 11) + "/s" + std::to_string(i % 3) + "/f" +
                                                std::to_string(i) + ".bin";
            ReleaseFile file{path, content, ""};
            // Every fifth file is a "packed" one spelled with a backslash, and the server has to
            // offer it under its bare name.
            if (i % 5 == 0) file.served_as = "p" + std::to_string(i) + ".dat";
            file.fault = served_with[static_cast<std::size_t>(kind)];
            if (kind == Kind::other) file.platform = "linux";
            files.push_back(std::move(file));
            kinds.push_back(kind);
        }
        // Two spellings of one installed file, and the launcher itself.
        files.push_back({"packed\\twice.dat", "the same bytes", "", std::nullopt, Fault::none, "twice.dat"});
        files.push_back({"packed/twice.dat", "the same bytes", "", std::nullopt, Fault::none, "twice.dat"});
        files.push_back({launcher_exe_name(), "new launcher", ""});
        // New folders whose files all fail after their folders were made.
        for (int k = 0; k < (c.doomed_folders ? 6 : 0); ++k)
            files.push_back({"doomed/" + std::string(k % 2 ? "a/" : "") + "w" + std::to_string(k) + ".bin",
                             "bytes " + std::to_string(k), "", std::nullopt,
                             k < 4 ? Fault::wrong_bytes : Fault::cut_mid_body});
        // The second path is the one the loop above gives to i = 1, so that file is both listed
        // and deleted. The third never exists.
        const std::vector<std::string> deleted = {"old/gone.bin", "new/n1/s1/f1.bin", "never-there.bin"};
        publish(files, deleted);

        const auto lay_out = [&] {
            std::filesystem::remove_all(install);
            std::filesystem::create_directories(install);
            test::write_file(install / "old/gone.bin", "old");
            test::write_file(install / "packed/stale.dat", "stale");
            // Goes by kinds and not by files: the entries added after the loop have no kind and
            // start out absent.
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                if (kinds[i] == Kind::up_to_date) test::write_file(installed(files[i].path), files[i].content);
                if (kinds[i] == Kind::folder_in_the_way) std::filesystem::create_directories(installed(files[i].path));
            }
        };
        const auto run_with = [&](std::size_t workers) {
            lay_out();
            // Clears the count, so that the requests read after a run belong to that run.
            server.forget_requests();
            settings.download_workers = workers;
            RunReport report = run_recorded();
            // The tree is read after the run has ended, so it shows what the installation was left
            // with.
            return std::pair(report, tree_of(install));
        };

        const auto [walked, walked_tree] = run_with(1);
        // Has to be read before the second run, which makes the server forget these requests.
        const auto walked_requests = server.requested_paths().size();
        const auto [overlapped, overlapped_tree] = run_with(c.workers);
        expect_same_sequence(overlapped.steps, walked.steps, "status writes");
        expect_same_sequence(overlapped.log, walked.log, "log lines");
        EXPECT_EQ(overlapped.end, walked.end);
        EXPECT_EQ(overlapped.version_json, walked.version_json);
        EXPECT_EQ(overlapped_tree, walked_tree);
        // Only the number is compared, because overlapping downloads may reach the server in any
        // order.
        EXPECT_EQ(server.requested_paths().size(), walked_requests);

        // The walk really met what the case lays out.
        const auto has = [&](Kind kind) { return std::ranges::find(kinds, kind) != kinds.end(); };
        const auto logged_with = [&](std::string_view part) {
            return std::ranges::any_of(walked.log, [&](const std::string& l) { return l.find(part) != l.npos; });
        };
        // Files that fail twice before they are served need the third attempt.
        EXPECT_TRUE(logged_with("  Retry 3/3 for "));
        EXPECT_EQ(logged_with("FAILED to repair "),
                  has(Kind::broken) || has(Kind::folder_in_the_way) || c.doomed_folders);
        // A single failed download or repair in the log must go together with a record that was
        // not saved, and a log without one with a saved record.
        EXPECT_EQ(walked.version_json.has_value(), !logged_with("FAILED to "));
        // Holds in both cases: the launcher itself arrives, so a restart is asked for even when
        // other files have failed.
        EXPECT_TRUE(walked.end.restart_required);
        EXPECT_TRUE(logged_with("Removing stale file: stale.dat"));
        // Folders made for downloads that all failed have to be removed again. In the second case
        // they are never made.
        EXPECT_FALSE(std::filesystem::exists(install / "doomed"));
        EXPECT_EQ(test::read_file(install / (launcher_exe_name() + ".update")), "new launcher");
    }
}

}  // namespace
}  // namespace vaelmoor
