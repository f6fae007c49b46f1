// Start-up starts the branding migration outside development mode: the real
// launcher with its window open on an X server of this test's own, the
// stand-in "reg" and "powershell" on its PATH.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/process_run.hpp"
#include "support/stand_in.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

// An installation with the built launcher as "Vaelmoor.exe", so that both
// steps of the migration run.
struct Installation {
    Installation() {
        fs::create_directories(dir);
        fs::copy_file(VAELMOOR_LAUNCHER_PATH, launcher);
    }

    test::RunningProgram start(bool development_mode, const std::string& display) const {
        auto env = test::migration_sandbox_env(root.path(), VAELMOOR_TEST_PROGRAMS_DIR);
        for (auto& [name, value] : env)
            if (name == "STAND_IN_RECORD") value = record.string();
        env.emplace_back("OVYX_DEV", development_mode ? std::optional<std::string>("") : std::nullopt);
        env.emplace_back("DISPLAY", display);
        env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
        return test::start_program(launcher, {}, env);
    }

    test::TempDir root;
    const fs::path dir = root / "game";
    const fs::path launcher = dir / "Vaelmoor.exe";
    const fs::path record = root / "runs.jsonl";
};

TEST(StartUp, OutsideDevelopmentModeStartsTheBrandingMigrationAndNotInIt) {
    // The launcher stays open only with a display.
    const test::PrivateXServer x_server;
    const Installation development;
    const Installation outside;
    auto development_run = development.start(true, x_server.display());
    auto outside_run = outside.start(false, x_server.display());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(outside.dir / ".branding_v2") && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(outside_run.running()) << "the launcher ended before its migration did";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(outside.dir / ".branding_v2"));
    EXPECT_TRUE(fs::exists(outside.dir / ".branding_v1"));
    const auto runs = test::recorded_runs(outside.record);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().at(1), "query");

    // The launcher in development mode started first; it had the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(development_run.running());
    EXPECT_FALSE(fs::exists(development.dir / ".branding_v1"));
    EXPECT_FALSE(fs::exists(development.record));
}

}  // namespace
}  // namespace vaelmoor
