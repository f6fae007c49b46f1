// Starting the game client for real: copies of a recording stand-in under
// the client's names, started from a forked copy of the test, whose watcher
// then ends that copy when the stand-in exits.

#include "account/game_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/env_guard.hpp"
#include "support/process_run.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const fs::path recorder = fs::path(VAELMOOR_TEST_PROGRAMS_DIR) / "record_client";

constexpr std::string_view exit_line = "[LAUNCHER] Client exited; closing launcher.\n";

// Exit codes of the forked copy when the start returned without a watcher.
constexpr int not_started_minimized = 10;
constexpr int not_started_kept_window = 11;
constexpr int watcher_never_ended = 12;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

class GameClientStart : public ::testing::Test {
protected:
    GameClientStart() : record_dir_("RECORD_DIR", record_.path().string()), exit_code_("CLIENT_EXIT_CODE", "3") {
        settings_.server_global = "global.example.net";
        settings_.server_test = "test.host";
        settings_.window_title = "no window has this title";
    }

    void place(const fs::path& path) {
        fs::create_directories(path.parent_path());
        fs::copy_file(recorder, path);
    }

    // Runs the start in a forked copy whose current folder is `cwd`.
    test::RunResult start(const fs::path& install_dir, GameServer server, std::optional<std::uint16_t> port,
                          std::optional<std::string> secret) {
        return test::run_in_child([&] {
            if (::chdir(cwd_.path().c_str()) != 0) return 90;
            bool running = false;
            bool minimized = false;
            const auto started = start_game_client(
                GameClientFields{install_dir, server, port, secret, running}, "T1CKET", [&] { minimized = true; },
                settings_);
            if (!started) {
                std::fprintf(stderr, "error: %s\n", started.error().c_str());
                std::fflush(stderr);
            }
            if (!running) return minimized ? not_started_minimized : not_started_kept_window;
            std::this_thread::sleep_for(20s);
            return watcher_never_ended;
        });
    }

    struct Started {
        fs::path program;
        fs::path cwd;
        std::vector<std::string> args;
    };
    Started recorded() const {
        return {test::read_file(record_ / "program"), test::read_file(record_ / "cwd"),
                lines(test::read_file(record_ / "args"))};
    }

    test::TempDir install_;
    test::TempDir cwd_;
    test::TempDir record_;
    test::EnvGuard record_dir_;
    test::EnvGuard exit_code_;
    GameClientSettings settings_;
};

TEST_F(GameClientStart, FirstExistingCandidateWinsInTheirOrder) {
    const fs::path install_game = install_ / "Vaelmoor-Game.exe", cwd_game = cwd_ / "Vaelmoor-Game.exe",
                   install_old = install_ / "ovyx-client.exe", cwd_old = cwd_ / "ovyx-client.exe";
    struct Case {
        std::vector<fs::path> present;
        std::optional<fs::path> chosen;
    };
    const Case cases[] = {
        {{install_game, cwd_game, install_old, cwd_old}, install_game},
        {{cwd_game, install_old, cwd_old}, cwd_game},
        {{install_old, cwd_old}, install_old},
        {{cwd_old}, cwd_old},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const auto& p : {install_game, cwd_game, install_old, cwd_old}) fs::remove(p);
        for (const auto& p : c.present) test::write_file(p, "");
        EXPECT_EQ(find_game_client(install_.path(), cwd_.path()), c.chosen) << c.present.size() << " present";
    }
    // Only readable metadata counts, not the kind of file.
    fs::create_directory(install_game);
    EXPECT_EQ(find_game_client(install_.path(), cwd_.path()), install_game);
}

TEST_F(GameClientStart, RefreshArgumentsComeOnlyWithBothPortAndSecret) {
    const std::vector<std::string> base{"--ticket", "t", "--server", "s"};
    EXPECT_EQ(game_client_arguments("t", "s", std::nullopt, std::nullopt), base);
    EXPECT_EQ(game_client_arguments("t", "s", 8080, std::nullopt), base);
    EXPECT_EQ(game_client_arguments("t", "s", std::nullopt, "secret"), base);
    EXPECT_THAT(game_client_arguments("t", "s", 8080, "secret"),
                ElementsAre("--ticket", "t", "--server", "s", "--refresh-port", "8080", "--refresh-secret", "secret"));
}

TEST_F(GameClientStart, InstalledClientGetsTicketServerAndRefreshEndpointAndTheLauncherEndsWithIt) {
    place(install_ / "Vaelmoor-Game.exe");
    place(cwd_ / "Vaelmoor-Game.exe");
    const auto result = start(install_.path(), GameServer::global, 8080, std::string(48, 'f'));

    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, exit_line);
    const Started started = recorded();
    EXPECT_EQ(started.program, install_ / "Vaelmoor-Game.exe");
    EXPECT_EQ(fs::canonical(started.cwd), fs::canonical(install_.path()));
    EXPECT_THAT(started.args, ElementsAre("--ticket", "T1CKET", "--server", "global.example.net", "--refresh-port",
                                          "8080", "--refresh-secret", std::string(48, 'f')));
}

TEST_F(GameClientStart, SecondNameInTheCurrentFolderRunsThereWithoutRefreshArguments) {
    place(cwd_ / "ovyx-client.exe");
    const auto result = start(install_.path(), GameServer::test, std::nullopt, std::nullopt);

    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, exit_line);
    const Started started = recorded();
    EXPECT_EQ(fs::canonical(started.program), fs::canonical(cwd_ / "ovyx-client.exe"));
    EXPECT_EQ(fs::canonical(started.cwd), fs::canonical(cwd_.path()));
    EXPECT_THAT(started.args, ElementsAreArray({"--ticket", "T1CKET", "--server", "test.host"}));
}

// The working folder is entered before the program is looked up, so a
// relative installation folder must not be resolved twice.
TEST_F(GameClientStart, RelativeInstallationFolderStillStartsItsClient) {
    place(cwd_ / "inst" / "Vaelmoor-Game.exe");
    const auto result = start("inst", GameServer::global, std::nullopt, std::nullopt);

    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    const Started started = recorded();
    EXPECT_EQ(fs::canonical(started.cwd), fs::canonical(cwd_ / "inst"));
    EXPECT_THAT(started.args, ElementsAreArray({"--ticket", "T1CKET", "--server", "global.example.net"}));
}

// The window stays, so the player can read why and press Play again.
TEST_F(GameClientStart, AMissingOrFailingClientKeepsTheWindowAndSaysWhy) {
    const auto none = start(install_.path(), GameServer::global, 8080, "s");
    EXPECT_EQ(none.exit_code, not_started_kept_window);
    EXPECT_EQ(none.stderr_text,
              "[LAUNCHER] No game client found: Vaelmoor-Game.exe is missing\n"
              "error: Could not start the game: Vaelmoor-Game.exe is missing\n");

    test::write_file(install_ / "Vaelmoor-Game.exe", "not a program");
    const auto failed = start(install_.path(), GameServer::global, 8080, "s");
    EXPECT_EQ(failed.exit_code, not_started_kept_window);
    EXPECT_EQ(failed.stderr_text,
              "[LAUNCHER] Failed to spawn client: Permission denied\n"
              "error: Could not start the game: Permission denied\n");
    EXPECT_FALSE(fs::exists(record_ / "cwd"));
}

}  // namespace
}  // namespace vaelmoor
