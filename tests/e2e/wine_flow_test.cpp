// End to end on Windows: the Windows launcher and the Windows demo game under
// Wine's X11 driver, against the Linux development backend on the built-in
// 127.0.0.1:8787, in a network namespace of the test's own with its own
// Xvfb, Wine prefix and wineserver (a wineserver started outside the
// namespace would make the Wine programs listen in the host's). The Windows
// build is named by VAELMOOR_WINDOWS_BUILD (tools/test.sh --windows sets it).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>

#include "app/image.hpp"
#include "core/window_title.hpp"
#include "desktop_input.hpp"
#include "support/dev_backend.hpp"
#include "support/launcher_screen.hpp"
#include "support/logged_program.hpp"
#include "support/private_keyring.hpp"
#include "support/private_network.hpp"
#include "support/process_run.hpp"
#include "support/stand_in.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"
#include "support/x_window.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path wine = "/usr/lib/wine/wine64";
const fs::path wineserver = "/usr/lib/wine/wineserver64";
constexpr std::string_view game_title = "Vaelmoor: Quenmark - demo game";

// Areas of the main screen that move from frame to frame: the progress
// bar's fill, the selected server button's sheen and the Play button with
// its glow.
struct Area {
    int x, y, width, height;
};
constexpr Area animated_areas[] = {{150, 625, 980, 33}, {872, 430, 185, 48}, {862, 476, 390, 122}};

bool animated(int x, int y) {
    for (const auto& a : animated_areas) {
        if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) return true;
    }
    return false;
}

std::optional<gui::RgbaImage> read_png(const fs::path& path) {
    const std::string bytes = test::read_file(path);
    auto image = gui::decode_png(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::optional(std::move(*image)) : std::nullopt;
}

// The pixels of two screenshots that differ by more than `tolerance` in a
// channel outside the animated areas, and the rectangle around them.
struct Difference {
    long pixels = 0;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};
std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.pixels << " pixels within (" << d.left << ", " << d.top << ") - (" << d.right << ", " << d.bottom
               << ")";
}

std::optional<Difference> compare_screens(const fs::path& a, const fs::path& b, int tolerance) {
    const auto left = read_png(a);
    const auto right = read_png(b);
    if (!left || !right || left->width != right->width || left->height != right->height) return std::nullopt;
    Difference d;
    for (std::uint32_t y = 0; y < left->height; ++y) {
        for (std::uint32_t x = 0; x < left->width; ++x) {
            if (animated(static_cast<int>(x), static_cast<int>(y))) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * left->width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(left->pixels[at + c] - right->pixels[at + c]) > tolerance) {
                    ++d.pixels;
                    d.left = std::min(d.left, static_cast<int>(x));
                    d.top = std::min(d.top, static_cast<int>(y));
                    d.right = std::max(d.right, static_cast<int>(x));
                    d.bottom = std::max(d.bottom, static_cast<int>(y));
                    break;
                }
            }
        }
    }
    return d;
}

class WineFlow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("VAELMOOR_WINDOWS_BUILD");
        if (!build) GTEST_SKIP() << "needs the Windows build in VAELMOOR_WINDOWS_BUILD (bash tools/test.sh --windows)";
        windows_build_ = build;
        const auto network = test::enter_private_network();
        ASSERT_TRUE(network) << network.error();
        x_server_.emplace();
        shots_ = fs::path(VAELMOOR_E2E_SHOTS_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(shots_);
        fs::create_directories(shots_);
        start_wine();
        publish();
    }

    void TearDown() override {
        launcher_.reset();
        linux_launcher_.reset();
        backend_.reset();
        if (!windows_build_.empty()) run_quietly(wineserver, {"-k"});
    }

    test::ChildEnv wine_env() const {
        return {{"WINEPREFIX", prefix_.string()},
                {"WINEDEBUG", "-all"},
                {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                {"DISPLAY", x_server_->display()},
                {"OVYX_DEV", std::nullopt}};
    }

    // Runs a Wine tool with no standard streams: Wine's background
    // processes keep those they are started with.
    int run_quietly(const fs::path& program, const std::vector<std::string>& args) const {
        std::string command = "exec \"$0\"";
        for (std::size_t i = 0; i < args.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
        command += " </dev/null >/dev/null 2>&1";
        std::vector<std::string> sh_args{"-c", command, program.string()};
        sh_args.insert(sh_args.end(), args.begin(), args.end());
        return test::run_program("/bin/sh", sh_args, wine_env(), 120s).exit_code;
    }

    // A fresh prefix whose wineserver runs in this namespace.
    void start_wine() {
        fs::create_directories(prefix_);
        ASSERT_EQ(run_quietly(wineserver, {"-p"}), 0);
        ASSERT_EQ(run_quietly(wine, {"wineboot", "-i"}), 0);
    }

    // The Windows demo release; it holds no launcher, so the Linux launcher
    // drawn against it too does not replace itself.
    void publish() {
        const fs::path files = release_ / "files";
        fs::create_directories(files / "packed");
        fs::copy_file(windows_build_ / "tools/demo-game/Vaelmoor-Game.exe", files / "Vaelmoor-Game.exe");
        test::write_file(files / "packed" / "world.dat", std::string(200'000, 'w'));
        test::write_file(files / "data" / "shore.map", "A grey beach and a ruined tower.\n");
        test::write_file(release_ / "news.txt", "Demo release 1.0.0\n");
        test::write_file(release_ / "release.json", nlohmann::json{{"version", "1.0.0"}}.dump());
        backend_.emplace(
            test::DevBackendSetup{VAELMOOR_DEVSERVER_PATH, root_ / "accounts.sqlite", release_, {}, "127.0.0.1:8787"},
            root_ / "backend.log");
    }

    // The Windows launcher from a fresh installation, as a player starts it.
    test::LoggedProgram& start_launcher() {
        fs::create_directories(install_);
        fs::copy_file(windows_build_ / "launcher/vaelmoor-launcher.exe", install_ / "Vaelmoor.exe");
        launcher_.emplace(wine, std::vector<std::string>{(install_ / "Vaelmoor.exe").string()}, root_ / "launcher.log",
                          wine_env(), install_);
        return *launcher_;
    }

    void screenshot(test::XConnection& x, unsigned long window, const std::string& name) const {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(x.save_png(window, (shots_ / name).string())) << name;
    }

    void click(unsigned long window, int at_x, int at_y) const {
        test::click(x_server_->display(), window, at_x, at_y);
    }
    void xdotool(const std::vector<std::string>& args) const { test::xdotool(x_server_->display(), args); }

    // The Linux launcher's main screen against the same release, for the
    // comparison by pixels; its own display and Secret Service.
    fs::path linux_main_screen() {
        test::PrivateKeyring keyring(root_ / "keyring");
        test::PrivateXServer display;
        const fs::path install = root_ / "linux" / "Vaelmoor";
        fs::create_directories(install);
        fs::copy_file(VAELMOOR_LAUNCHER_PATH, install / "Vaelmoor.exe");
        auto env = test::migration_sandbox_env(root_ / "sandbox", VAELMOOR_TEST_PROGRAMS_DIR);
        env.insert(env.end(), {{"DISPLAY", display.display()}, {"OVYX_DEV", std::nullopt}});
        linux_launcher_.emplace(install / "Vaelmoor.exe", std::vector<std::string>{}, root_ / "linux-launcher.log", env,
                                install);
        EXPECT_TRUE(linux_launcher_->wait_for_line("All downloads and verification passed", 120s))
            << linux_launcher_->log();
        test::XConnection x(display.display());
        const auto window = x.wait_for_window(launcher_window_title, 60s);
        EXPECT_TRUE(window) << linux_launcher_->log();
        const fs::path shot = shots_ / "linux-ready-to-play.png";
        if (window) {
            EXPECT_TRUE(eventually([&] { return test::signed_out_layout(x.display(), *window); }));
            screenshot(x, *window, shot.filename().string());
        }
        linux_launcher_.reset();
        return shot;
    }

    fs::path windows_build_;
    test::TempDir root_;
    fs::path prefix_ = root_ / "wine";
    fs::path install_ = root_ / "Vaelmoor";
    fs::path release_ = root_ / "release";
    fs::path shots_;
    std::optional<test::PrivateXServer> x_server_;
    std::optional<test::DevBackend> backend_;
    std::optional<test::LoggedProgram> launcher_;
    std::optional<test::LoggedProgram> linux_launcher_;
};

TEST_F(WineFlow, AFreshInstallationUpdatesSignsInPlaysAndEndsWithTheGame) {
    auto& launcher = start_launcher();
    test::XConnection x(x_server_->display());
    const auto window = x.wait_for_window(launcher_window_title, 90s);
    ASSERT_TRUE(window) << launcher.log();

    // The update over WinHTTP to "Ready to play!".
    ASSERT_TRUE(launcher.wait_for_line("All downloads and verification passed", 120s))
        << launcher.log() << backend_->log();
    EXPECT_TRUE(launcher.wait_for_line("[KEYRING] load returned no entry", 30s)) << launcher.log();
    ASSERT_TRUE(eventually([&] { return test::signed_out_layout(x.display(), *window); })) << launcher.log();
    EXPECT_EQ(test::read_file(install_ / "data" / "shore.map"), "A grey beach and a ruined tower.\n");
    screenshot(x, *window, "1-ready-to-play.png");

    // The same screen as the Linux launcher's, outside the animated areas.
    const fs::path linux_shot = linux_main_screen();
    const auto difference = compare_screens(shots_ / "1-ready-to-play.png", linux_shot, 12);
    ASSERT_TRUE(difference) << "the screenshots could not be compared";
    // Equal but for a few pixels of rounding in the drivers.
    EXPECT_LT(difference->pixels, 100) << *difference;

    // Sign-in through the modal with real keys.
    bool shown = false;
    for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
        click(*window, 1135, 232);
        shown = eventually([&] { return test::modal_shown(x.display(), *window); }, 5s);
    }
    ASSERT_TRUE(shown) << launcher.log();
    ASSERT_TRUE(eventually([&] { return test::sign_in_form(x.display(), *window); }));
    ASSERT_TRUE(eventually([&] { return test::field_focused(x.display(), *window, 226); }, 10s));
    xdotool({"type", "--delay", "40", "dev@vaelmoor.test"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(eventually([&] { return test::field_focused(x.display(), *window, 278); }, 10s));
    xdotool({"type", "--delay", "40", "quenmark-dev"});
    screenshot(x, *window, "2-sign-in-modal.png");
    xdotool({"key", "Return"});
    ASSERT_TRUE(launcher.wait_for_line("[KEYRING] save OK", 60s)) << launcher.log();
    ASSERT_TRUE(eventually([&] {
        return !test::modal_shown(x.display(), *window) && test::signed_in_layout(x.display(), *window);
    })) << launcher.log();
    screenshot(x, *window, "3-signed-in.png");

    // Play starts the downloaded Windows demo game with its four arguments;
    // it writes to the launcher's standard error, which it inherits.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (launcher.log().find("[DEMO-GAME] Started") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        click(*window, 1057, 537);
        launcher.wait_for_line("[DEMO-GAME] Started", 2s);
    }
    ASSERT_TRUE(launcher.wait_for_line("[DEMO-GAME] Started for server " + std::string(settings::server_global) +
                                           "; ticket held (len=43); ticket refresh offered",
                                       1s))
        << launcher.log();
    EXPECT_THAT(launcher.log(), Not(HasSubstr("Ignoring unknown argument")));
    const auto game = x.wait_for_window(game_title, 60s);
    ASSERT_TRUE(game) << launcher.log();
    screenshot(x, *game, "4-demo-game.png");

    // Its Reconnect redeems a fresh ticket through the launcher.
    click(*game, 104, 216);
    ASSERT_TRUE(launcher.wait_for_line("[DEMO-GAME] Reconnect: Fresh ticket received (43 characters)", 60s))
        << launcher.log();
    EXPECT_THAT(launcher.log(), HasSubstr("[LAUNCHER-IPC] exchange OK — got new refresh_token: true"));
    screenshot(x, *game, "5-reconnected.png");

    // Closing the game ends the launcher with 0.
    x.send_close(*game);
    EXPECT_EQ(launcher.wait_exit(60s), 0) << launcher.log();
    EXPECT_THAT(launcher.log(), HasSubstr("[LAUNCHER] Client exited; closing launcher."));
}

}  // namespace
}  // namespace vaelmoor
