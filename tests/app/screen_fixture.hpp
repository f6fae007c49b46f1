/*
 * Drives a LauncherApp frame by frame for the screen tests. A test sets the state through
 * write_status, finish_update or sign_in, runs frame or click, and inspects the Painted result,
 * the exit_codes or the command record. The app's clock and end_process call back into the
 * fixture, so time moves only when a test changes now.
 */
#pragma once

// A launcher record driven through the headless harness: the real textures,
// a clock the test moves, and the process end caught instead of taken.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher_app.hpp"
#include "app/ui/textures.hpp"
#include "harness/gui_harness.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor::test {

inline LauncherApp make_screen_record() {
    auto [sender, receiver] = make_auth_event_channel();
    return LauncherApp(std::move(sender), std::move(receiver));
}

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() : app(make_screen_record()) {
        ui::BuiltTextures built = ui::make_textures(harness.layer().upload);
        app.textures = built.textures;
        app.background.image = std::move(built.bg_image);
        app.update_status = make_update_status();
        app.install_dir = dir.path();
        app.clock = [this] { return now; };
        app.end_process = [this](int code) { exit_codes.push_back(code); };
    }

    void write_status(const std::function<void(UpdateStatus&)>& change) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(app.update_status->write(change));
    }
    // The update worker's end, as Play needs it.
    void finish_update() {
        write_status([](UpdateStatus& s) {
            s.finished = true;
            s.working = false;
            s.progress = 1.0f;
            s.status_text = "Ready to play";
        });
    }
    void sign_in(const std::string& name = "Mira") {
        // Sets the signed-in state and the token directly; no event goes through the channel.
        app.auth_state.value = AuthState::SignedIn{name};
        app.access_token = "access-1";
    }

    const Painted& frame() { return harness.app_frame(app); }
    // A left click at `at`: pressed in one frame, released in the next.
    const Painted& click(gui::Point at) {
        // The first frame shows the app the pointer before the button goes down. The result is
        // that of the release frame.
        harness.move_pointer(at);
        frame();
        harness.press();
        frame();
        harness.release();
        return frame();
    }

    unsigned texture(ui::TextureId id) const { return app.textures[id].id; }

    // What the "cmd" stand-in recorded, once it has.
    std::optional<std::vector<std::string>> wait_for_cmd(std::chrono::milliseconds limit) const {
        // Real time, not the fixture's now, because the wait is for another program. A limit of
        // zero returns nullopt without looking at the file.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(cmd_record)) {
                std::vector<std::string> lines;
                std::istringstream in(read_file(cmd_record));
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // Order matters: dir comes before the record path inside it, and harness before app, so app is
    // destroyed first.
    TempDir dir;
    std::filesystem::path cmd_record = dir / "cmd-record.txt";
    // The test programs' directory goes first, so its programs win over the system's of the same
    // name.
    EnvGuard path{"PATH", std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH")};
    EnvGuard record_env{"VAELMOOR_CMD_RECORD", cmd_record.string()};
    GuiHarness harness;
    LauncherApp app;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    std::vector<int> exit_codes;
};

}  // namespace vaelmoor::test
