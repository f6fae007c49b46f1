// End to end: the real launcher started from a demo installation, outside
// development mode, against the real development backend on the built-in
// address 127.0.0.1:8787 (in a network namespace of the test's own), with a
// real Secret Service of the test's own and the demo game client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "account/display_name.hpp"
#include "account/game_client.hpp"
#include "account/game_ticket.hpp"
#include "account/password_login.hpp"
#include "account/refresh_token_store.hpp"
#include "account/ticket_refresh_server.hpp"
#include "account/token_endpoint.hpp"
#include "core/window_title.hpp"
#include "support/auth_events.hpp"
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
#include "update/installed_files.hpp"
#include "update/manifest.hpp"
#include "update/self_update.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

std::string bytes_of(const fs::path& path) { return test::read_file(path); }

// Polls `ready` for up to `limit`.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The files the backend served under "/updates/files/" in `log`, in order.
std::vector<std::string> served_files(const std::string& log) {
    std::vector<std::string> files;
    constexpr std::string_view prefix = "[DEVSERVER] GET /updates/files/";
    for (std::size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const std::size_t end = log.find(' ', at + prefix.size());
        files.push_back(log.substr(at + prefix.size(), end - at - prefix.size()));
    }
    return files;
}

class LauncherFlow : public ::testing::Test {
protected:
    void SetUp() override {
        const auto network = test::enter_private_network();
        ASSERT_TRUE(network) << network.error();
        keyring_.emplace(root_ / "keyring");
        x_server_.emplace();
        fs::create_directories(install_);
        fs::copy_file(VAELMOOR_LAUNCHER_PATH, install_ / "Vaelmoor.exe");
        shots_ = fs::path(VAELMOOR_E2E_SHOTS_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(shots_);
        fs::create_directories(shots_);
        publish("1.0.0", "A grey beach and a ruined tower.\n", bytes_of(VAELMOOR_LAUNCHER_PATH));
    }

    void TearDown() override {
        launchers_.clear();
        launcher_displays_.clear();
        backend_.reset();
    }

    // Writes the demo release and (re)starts the backend, which signs it.
    void publish(const std::string& version, const std::string& shore, const std::string& launcher) {
        if (backend_) backend_->stop();
        const fs::path files = release_ / "files";
        fs::remove_all(release_);
        fs::create_directories(files / "packed");
        fs::copy_file(VAELMOOR_DEMO_GAME_PATH, files / "Vaelmoor-Game.exe");
        std::string world(300'000, '\0');
        for (std::size_t i = 0; i < world.size(); ++i) world[i] = static_cast<char>(i * 7919 % 251);
        test::write_file(files / "packed" / "world.dat", world);
        test::write_file(files / "data" / "shore.map", shore);
        test::write_file(files / "Vaelmoor.exe", launcher);
        test::write_file(release_ / "news.txt", "Demo release " + version + "\n");
        test::write_file(release_ / "release.json", nlohmann::json{{"version", version}}.dump());
        if (!backend_) {
            backend_.emplace(
                test::DevBackendSetup{
                    VAELMOOR_DEVSERVER_PATH, root_ / "accounts.sqlite", release_, {}, "127.0.0.1:8787"},
                root_ / "backend.log");
        } else {
            backend_->start();
        }
    }

    // The installed launcher, started the way a player starts it.
    test::LoggedProgram& start_launcher(const test::ChildEnv& extra_env = {}) {
        auto env = test::migration_sandbox_env(root_ / "sandbox", VAELMOOR_TEST_PROGRAMS_DIR);
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        launcher_displays_.push_back(std::make_unique<test::PrivateXServer>());
        env.insert(env.end(), {{"OVYX_DEV", std::nullopt},
                               {"DISPLAY", launcher_displays_.back()->display()},
                               {"VAELMOOR_CMD_RECORD", (root_ / "cmd-record").string()}});
        env.emplace_back("VAELMOOR_DEMO_SCREENSHOTS", shots_.string());
        const auto log = root_ / ("launcher-" + std::to_string(launchers_.size() + 1) + ".log");
        launchers_.push_back(std::make_unique<test::LoggedProgram>(install_ / "Vaelmoor.exe",
                                                                   std::vector<std::string>{}, log, env, install_));
        return *launchers_.back();
    }

    // Starts the launcher and waits until its update check has ended with
    // the installation recorded in "version.json".
    test::LoggedProgram& run_update(const std::string& until) {
        const auto before = recorded_at();
        auto& launcher = start_launcher();
        EXPECT_TRUE(launcher.wait_for_line(until, 120s)) << "launcher log:\n"
                                                         << launcher.log() << "\nbackend log:\n"
                                                         << backend_->log();
        EXPECT_TRUE(eventually([&] { return recorded_at() != before && recorded_manifest(); })) << launcher.log();
        return launcher;
    }

    std::optional<fs::file_time_type> recorded_at() const {
        std::error_code ec;
        const auto time = fs::last_write_time(install_ / "version.json", ec);
        return ec ? std::nullopt : std::optional(time);
    }

    std::optional<Manifest> recorded_manifest() const {
        std::error_code ec;
        if (!fs::exists(install_ / "version.json", ec)) return std::nullopt;
        auto manifest = read_manifest(test::read_file(install_ / "version.json"));
        return manifest ? std::optional(*manifest) : std::nullopt;
    }

    void expect_installation_matches(const Manifest& manifest) const {
        for (const auto& [path, info] : manifest.files) {
            EXPECT_EQ(hash_local_file(install_ / path), info.hash) << path;
            EXPECT_EQ(bytes_of(install_ / path), bytes_of(release_ / "files" / path)) << path;
        }
    }

    // Saves the last started launcher's window into the test's screenshots.
    void screenshot(const std::string& name) const {
        test::XConnection x(launcher_displays_.back()->display());
        const auto window = x.wait_for_window(launcher_window_title, 30s);
        ASSERT_TRUE(window);
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(x.save_png(*window, (shots_ / name).string()));
    }

    // A press and release at a point of `window` on `display`.
    static void click(const std::string& display, unsigned long window, int x, int y) {
        const test::ChildEnv env{{"DISPLAY", display}};
        const std::string id = std::to_string(window);
        test::run_program("/usr/bin/xdotool",
                          {"mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y)}, env);
        std::this_thread::sleep_for(100ms);
        test::run_program("/usr/bin/xdotool", {"mousedown", "1"}, env);
        std::this_thread::sleep_for(100ms);
        test::run_program("/usr/bin/xdotool", {"mouseup", "1"}, env);
    }

    static void xdotool(const std::string& display, const std::vector<std::string>& args) {
        const auto run = test::run_program("/usr/bin/xdotool", args, {{"DISPLAY", display}});
        EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    }
    // Typed into the focused field, key by key like a player.
    static void type(const std::string& display, const std::string& text) {
        xdotool(display, {"type", "--delay", "40", text});
    }
    static void key(const std::string& display, const std::string& name) { xdotool(display, {"key", name}); }

    // The launcher's window once it shows the signed-out main screen.
    std::optional<unsigned long> signed_out_window(test::LoggedProgram& launcher, test::XConnection& x) {
        const auto window = x.wait_for_window(launcher_window_title, 60s);
        EXPECT_TRUE(window) << launcher.log();
        if (!window) return std::nullopt;
        EXPECT_TRUE(launcher.wait_for_line("[KEYRING] load returned no entry", 60s)) << launcher.log();
        EXPECT_TRUE(eventually([&] { return test::signed_out_layout(x.display(), *window); }, 60s)) << launcher.log();
        return window;
    }

    // Clicks a main-screen button that opens the sign-in modal until it shows
    // (a click before the first frame does nothing).
    bool open_modal(const std::string& display, test::XConnection& x, unsigned long window, int at_x, int at_y) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            click(display, window, at_x, at_y);
            if (eventually([&] { return test::modal_shown(x.display(), window); }, 5s)) return true;
        }
        return false;
    }

    // Saves the window of `x` into the test's screenshots after a moment for
    // the frame to settle.
    void screenshot(test::XConnection& x, unsigned long window, const std::string& name) const {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(x.save_png(window, (shots_ / name).string()));
    }

    // Waits until the launcher has stored a refresh token, the account
    // service has given it the player's name and the signed-in main screen
    // shows; gives the stored token, which no log holds.
    std::optional<std::string> wait_signed_in(test::LoggedProgram& launcher, test::XConnection& x, unsigned long window,
                                              const std::string& shot) {
        EXPECT_TRUE(launcher.wait_for_line("[KEYRING] save OK", 60s)) << launcher.log();
        EXPECT_TRUE(backend_->wait_for_log("[DEVSERVER] GET /auth/me/characters 200", 60s)) << backend_->log();
        EXPECT_TRUE(eventually([&] {
            return !test::modal_shown(x.display(), window) && test::signed_in_layout(x.display(), window);
        })) << launcher.log();
        screenshot(x, window, shot);
        const auto stored = load_refresh_token();
        if (stored) {
            EXPECT_THAT(launcher.log(), Not(HasSubstr(*stored)));
            EXPECT_THAT(backend_->log(), Not(HasSubstr(*stored)));
        }
        return stored;
    }

    // The display name the account service gives the holder of `refresh_token`
    // (which rotates it).
    static std::string account_name_of(const std::string& refresh_token) {
        const auto tokens = refresh_access_token(refresh_token);
        if (!tokens) return "refresh failed: " + tokens.error();
        return fetch_display_name(tokens->access_token, std::nullopt);
    }

    std::string sign_in_with_password() {
        auto [sender, receiver] = make_auth_event_channel();
        password_login(sender, "dev@vaelmoor.test", "quenmark-dev");
        auto event = test::wait_for_event(receiver);
        EXPECT_TRUE(event && event->get_if<AuthEvent::SignedIn>());
        return event && event->get_if<AuthEvent::SignedIn>() ? event->get_if<AuthEvent::SignedIn>()->access_token
                                                             : std::string();
    }

    test::TempDir root_;
    fs::path install_ = root_ / "Vaelmoor";
    fs::path release_ = root_ / "release";
    fs::path shots_;
    std::optional<test::PrivateKeyring> keyring_;
    // The demo game's display.
    std::optional<test::PrivateXServer> x_server_;
    // One display for each launcher start: a launcher ended mid-frame can
    // leave an X server that never answers the next connection.
    std::vector<std::unique_ptr<test::PrivateXServer>> launcher_displays_;
    std::optional<test::DevBackend> backend_;
    std::vector<std::unique_ptr<test::LoggedProgram>> launchers_;
};

TEST_F(LauncherFlow, FreshInstallationDownloadsTheDemoReleaseAndRecordsIt) {
    auto& launcher = run_update("All downloads and verification passed");
    EXPECT_THAT(launcher.log(), HasSubstr("[LAUNCHER] Manifest signature verified OK"));
    // The launcher itself is listed and already current.
    EXPECT_THAT(launcher.log(), HasSubstr("Files to update: 3 (3 game files, 0 launcher)"));
    EXPECT_THAT(served_files(backend_->log()),
                UnorderedElementsAre("Vaelmoor-Game.exe", "world.dat", "data/shore.map"));

    const auto recorded = recorded_manifest();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->version, "1.0.0");
    EXPECT_EQ(recorded->files.size(), 4u);
    expect_installation_matches(*recorded);
    EXPECT_EQ(::access((install_ / "Vaelmoor-Game.exe").c_str(), X_OK), 0) << "the downloaded client can be started";
    EXPECT_FALSE(fs::exists(install_ / "update_launcher.bat"));
    screenshot("ready-to-play.png");
}

TEST_F(LauncherFlow, EachStartSignsInSilentlyWithTheStoredTokenAndRotatesIt) {
    sign_in_with_password();
    const auto first = load_refresh_token();
    ASSERT_TRUE(first);

    std::string previous = *first;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // Like tools/run.sh: the backend is started afresh for every run.
        publish("1.0.0", "A grey beach and a ruined tower.\n", bytes_of(VAELMOOR_LAUNCHER_PATH));
        const std::size_t seen = backend_->log().size();
        auto& launcher = start_launcher();
        ASSERT_TRUE(launcher.wait_for_line("[KEYRING] save OK", 60s)) << launcher.log();
        EXPECT_THAT(launcher.log(), HasSubstr("[KEYRING] load OK (token len=" + std::to_string(previous.size())));
        EXPECT_THAT(launcher.log(), Not(HasSubstr("[KEYRING] cleared")));
        EXPECT_TRUE(
            eventually([&] { return backend_->log().find("GET /auth/me/characters 200", seen) != std::string::npos; }));
        EXPECT_THAT(backend_->log().substr(seen), HasSubstr("[DEVSERVER] POST /oauth2/token 200"));
        const auto now = load_refresh_token();
        ASSERT_TRUE(now);
        EXPECT_NE(*now, previous) << "rotated";
        EXPECT_THAT(launcher.log(), Not(HasSubstr(*now)));
        EXPECT_THAT(launcher.log(), Not(HasSubstr(previous)));
        screenshot("signed-in-start-" + std::to_string(start) + ".png");
        launcher.stop();
        previous = *now;
    }
    const auto reused = refresh_access_token(*first);
    ASSERT_FALSE(reused);
    EXPECT_EQ(reused.error(), "Refresh failed: HTTP 400 Bad Request");
}

TEST_F(LauncherFlow, NewReleaseFetchesOnlyTheChangedFileAndTheLauncherReplacesItself) {
    run_update("All downloads and verification passed").stop();

    // One changed game file and a new launcher build (the same program with
    // bytes appended, which the loader ignores).
    const std::string new_launcher = bytes_of(VAELMOOR_LAUNCHER_PATH) + "\nnew launcher build\n";
    publish("1.1.0", "A grey beach, a ruined tower and a new jetty.\n", new_launcher);
    const std::size_t seen = backend_->log().size();
    auto& second = start_launcher();
    ASSERT_TRUE(second.wait_for_line("Files to update: 2 (1 game files, 1 launcher)", 120s)) << second.log();
    ASSERT_TRUE(eventually([&] { return fs::exists(install_ / "update_launcher.bat"); })) << second.log();
    EXPECT_THAT(served_files(backend_->log().substr(seen)), UnorderedElementsAre("data/shore.map", "Vaelmoor.exe"));
    EXPECT_EQ(bytes_of(install_ / "Vaelmoor.exe.update"), new_launcher);
    EXPECT_EQ(bytes_of(install_ / "data" / "shore.map"), "A grey beach, a ruined tower and a new jetty.\n");
    ASSERT_TRUE(eventually([&] { return recorded_manifest() && recorded_manifest()->version == "1.1.0"; }));

    const std::string exe = (install_ / "Vaelmoor.exe").string();
    const std::string fresh = exe + ".update";
    const std::string old = exe + ".old";
    // The script's lines are the self-update's own tests' matter; here it
    // must be the one for this folder and this launcher.
    EXPECT_EQ(test::read_file(install_ / "update_launcher.bat"), self_update_script("Vaelmoor.exe"));
    // The script runs in the installation folder and names its files alone.
    EXPECT_THAT(test::read_file(install_ / "update_launcher.bat"),
                HasSubstr("if exist \"Vaelmoor.exe.update\" move /y \"Vaelmoor.exe.update\" \"Vaelmoor.exe\"\n"));

    // The restart the script performs once the launcher has ended.
    second.stop();
    fs::rename(exe, old);
    fs::rename(fresh, exe);
    fs::remove(install_ / "update_launcher.bat");

    const std::size_t before_third = backend_->log().size();
    auto& third = run_update("[LAUNCHER] Manifest signature verified OK");
    EXPECT_THAT(third.log(), Not(HasSubstr("Files to update")));
    EXPECT_TRUE(served_files(backend_->log().substr(before_third)).empty());
    EXPECT_EQ(bytes_of(exe), new_launcher);
    EXPECT_TRUE(eventually([&] { return !fs::exists(old); })) << "the new launcher removes the backup at start";
    EXPECT_FALSE(fs::exists(install_ / "update_launcher.bat"));
    expect_installation_matches(*recorded_manifest());
}

TEST_F(LauncherFlow, DemoGameRedeemsAFreshTicketThroughTheLaunchersEndpoint) {
    run_update("All downloads and verification passed").stop();
    const std::string access_token = sign_in_with_password();
    const auto stored = load_refresh_token();
    const auto endpoint = start_ticket_refresh_server();
    ASSERT_TRUE(endpoint);
    const auto ticket = request_game_ticket(access_token);
    ASSERT_TRUE(ticket) << ticket.error();

    // The installed client, started with the command line the launcher gives it.
    const auto args = game_client_arguments(*ticket, "127.0.0.1:7000", endpoint->port, endpoint->secret);
    test::LoggedProgram game(install_ / "Vaelmoor-Game.exe", args, root_ / "game.log",
                             {{"DISPLAY", x_server_->display()}, {"VAELMOOR_DEMO_SCREENSHOTS", shots_.string()}},
                             install_);
    ASSERT_TRUE(game.wait_for_line("[DEMO-GAME] Started for server 127.0.0.1:7000; ticket held (len=" +
                                       std::to_string(ticket->size()) + "); ticket refresh offered",
                                   30s))
        << game.log();
    ASSERT_TRUE(eventually([&] { return fs::exists(shots_ / "start.png"); }, 30s)) << game.log();

    // A real click on its Reconnect button.
    const auto click = test::run_program(
        "/usr/bin/xdotool",
        {"search", "--sync", "--name", "demo game", "mousemove", "--window", "%1", "104", "216", "click", "1"},
        {{"DISPLAY", x_server_->display()}});
    ASSERT_EQ(click.exit_code, 0) << click.stderr_text;
    ASSERT_TRUE(game.wait_for_line("[DEMO-GAME] Reconnect: Fresh ticket received (", 60s)) << game.log();
    EXPECT_TRUE(eventually([&] { return fs::exists(shots_ / "reconnect.png"); }, 30s));
    EXPECT_THAT(game.log(), Not(HasSubstr(*ticket)));
    EXPECT_THAT(game.log(), Not(HasSubstr(endpoint->secret)));
    const auto rotated = load_refresh_token();
    ASSERT_TRUE(rotated);
    EXPECT_NE(rotated, stored) << "the launcher's endpoint rotated the stored token";
    EXPECT_TRUE(backend_->wait_for_log("[DEVSERVER] POST /auth/game-token 200"));

    // Closed like a window manager's close button: the client ends, with 0.
    test::XConnection x(x_server_->display());
    const auto window = x.wait_for_window("Vaelmoor: Quenmark - demo game", 10s);
    ASSERT_TRUE(window);
    x.send_close(*window);
    EXPECT_EQ(game.wait_exit(30s), 0) << game.log();
    EXPECT_THAT(game.log(), HasSubstr("[DEMO-GAME] Window closed; exiting"));
}

TEST_F(LauncherFlow, PlayStartsTheDownloadedDemoGameWhichRedeemsATicketAndItsExitEndsTheLauncher) {
    sign_in_with_password();
    auto& launcher = start_launcher();
    const std::string display = launcher_displays_.back()->display();
    test::XConnection x(display);
    const auto window = x.wait_for_window(launcher_window_title, 60s);
    ASSERT_TRUE(window) << launcher.log();
    ASSERT_TRUE(launcher.wait_for_line("[AUTH] Authenticated event — refresh_token present: true", 60s))
        << launcher.log();
    ASSERT_TRUE(launcher.wait_for_line("All downloads and verification passed", 120s)) << launcher.log();
    std::this_thread::sleep_for(500ms);
    x.save_png(*window, (shots_ / "launcher-ready.png").string());

    // Play is enabled once the update check has ended; until a frame shows
    // that, a click does nothing.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (launcher.log().find("[DEMO-GAME] Started") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        click(display, *window, 1057, 537);
        launcher.wait_for_line("[DEMO-GAME] Started", 1s);
    }
    // The client writes to the launcher's standard error, which it inherits.
    ASSERT_TRUE(launcher.wait_for_line("[DEMO-GAME] Started for server " + std::string(settings::server_global) +
                                           "; ticket held (len=43); ticket refresh offered",
                                       1s))
        << launcher.log();
    const auto game = x.wait_for_window("Vaelmoor: Quenmark - demo game", 30s);
    ASSERT_TRUE(game);
    ASSERT_TRUE(eventually([&] { return fs::exists(shots_ / "start.png"); }, 30s));

    click(display, *game, 104, 216);
    ASSERT_TRUE(launcher.wait_for_line("[DEMO-GAME] Reconnect: Fresh ticket received (43 characters)", 60s))
        << launcher.log();
    EXPECT_THAT(launcher.log(), HasSubstr("[LAUNCHER-IPC] exchange OK — got new refresh_token: true"));
    EXPECT_TRUE(eventually([&] { return fs::exists(shots_ / "reconnect.png"); }, 30s));
    const auto served = served_files(backend_->log());
    EXPECT_EQ(std::count(served.begin(), served.end(), "Vaelmoor-Game.exe"), 1);

    x.send_close(*game);
    EXPECT_EQ(launcher.wait_exit(30s), 0) << launcher.log();
    EXPECT_THAT(launcher.log(), HasSubstr("[LAUNCHER] Client exited; closing launcher."));
}

TEST_F(LauncherFlow, AnAccountCreatedInTheModalSignsInAtOnceAndItsTokenIsStored) {
    auto& launcher = start_launcher();
    const std::string display = launcher_displays_.back()->display();
    test::XConnection x(display);
    const auto window = signed_out_window(launcher, x);
    ASSERT_TRUE(window);
    screenshot(x, *window, "1-signed-out.png");

    // Create Account, the four fields (each typed once the focus has moved
    // there), Enter from the last.
    ASSERT_TRUE(open_modal(display, x, *window, 1135, 297)) << launcher.log();
    const std::vector<std::string> fields = {"mira_e2e", "mira@example.com", "moonlit-harbour", "moonlit-harbour"};
    for (std::size_t row = 0; row < fields.size(); ++row) {
        if (row > 0) key(display, "Tab");
        ASSERT_TRUE(eventually([&] {
            return test::field_focused(x.display(), *window, 212 + 56 * static_cast<int>(row));
        })) << "row "
            << row;
        type(display, fields[row]);
    }
    screenshot(x, *window, "2-create-account-filled.png");
    key(display, "Return");
    ASSERT_TRUE(backend_->wait_for_log("[DEVSERVER] POST /auth/launcher-register 201", 60s)) << backend_->log();
    EXPECT_THAT(backend_->log(), HasSubstr("[DEVSERVER] new account mira_e2e: e-mail address confirmed"));
    ASSERT_TRUE(eventually([&] { return test::registration_accepted(x.display(), *window); })) << launcher.log();
    screenshot(x, *window, "3-account-created.png");

    // The accepted screen's "Sign In" carries the e-mail into the sign-in
    // form with the focus on the password.
    ASSERT_TRUE(eventually(
        [&] {
            click(display, *window, 640, 444);
            return eventually([&] { return test::sign_in_form(x.display(), *window); }, 3s);
        },
        30s));
    ASSERT_TRUE(eventually([&] { return test::field_focused(x.display(), *window, 278); }));
    type(display, "moonlit-harbour");
    screenshot(x, *window, "4-sign-in-filled.png");
    key(display, "Return");
    ASSERT_TRUE(backend_->wait_for_log("[DEVSERVER] POST /auth/launcher-login 200", 60s)) << backend_->log();
    const auto stored = wait_signed_in(launcher, x, *window, "5-signed-in.png");
    ASSERT_TRUE(stored);
    EXPECT_THAT(backend_->log(), Not(HasSubstr("moonlit-harbour")));
    EXPECT_THAT(launcher.log(), Not(HasSubstr("moonlit-harbour")));
    // The stored token is the new account's.
    launcher.stop();
    EXPECT_EQ(account_name_of(*stored), "mira_e2e");
}

TEST_F(LauncherFlow, BrowserSignInFromTheModalFillsTheBackendsFormAndStoresTheToken) {
    // The stand-in "xdg-open" signs in with the seeded account, as a player
    // would type it into the browser tab.
    auto& launcher = start_launcher({{"VAELMOOR_BROWSER_EMAIL", "dev@vaelmoor.test"},
                                     {"VAELMOOR_BROWSER_PASSWORD", "quenmark-dev"},
                                     {"VAELMOOR_BROWSER_LOG", (root_ / "browser-page").string()},
                                     {"VAELMOOR_BROWSER_IDLE", std::nullopt}});
    const std::string display = launcher_displays_.back()->display();
    test::XConnection x(display);
    const auto window = signed_out_window(launcher, x);
    ASSERT_TRUE(window);

    ASSERT_TRUE(open_modal(display, x, *window, 1135, 232)) << launcher.log();
    ASSERT_TRUE(eventually([&] { return test::sign_in_form(x.display(), *window); }));
    screenshot(x, *window, "1-sign-in-modal.png");
    click(display, *window, 640, 473);
    ASSERT_TRUE(backend_->wait_for_log("[DEVSERVER] POST /oauth2/token 200", 60s)) << backend_->log();
    const auto stored = wait_signed_in(launcher, x, *window, "2-signed-in.png");
    ASSERT_TRUE(stored);

    // The tab went through the backend's form and ended on the launcher's
    // own answer on its loopback callback.
    const std::string log = backend_->log();
    EXPECT_THAT(log, HasSubstr("[DEVSERVER] GET /oauth2/authorize 200"));
    EXPECT_THAT(log, HasSubstr("[DEVSERVER] POST /oauth2/authorize 302"));
    EXPECT_THAT(log, Not(HasSubstr("[DEVSERVER] POST /auth/launcher-login")));
    ASSERT_TRUE(eventually([&] { return fs::exists(root_ / "browser-page"); }));
    EXPECT_EQ(test::read_file(root_ / "browser-page").substr(0, 4), "200\n");
    // The stored token is the seeded account's, the one signed in in the tab.
    launcher.stop();
    EXPECT_EQ(account_name_of(*stored), "Wanderer");
}

}  // namespace
}  // namespace vaelmoor
