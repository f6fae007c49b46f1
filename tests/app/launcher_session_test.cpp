// The launcher under a private X server, clicked with xdotool: a silent
// sign-in from the real Secret Service against a loopback account service,
// Play starting the game-client stand-in, the stand-in's ticket refresh, the
// window drag, and the ways the launcher ends. The launcher is start-up's
// window and record with the peers from the environment (the built-in
// addresses are fixed at build time, and a fixed port is not the test's).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "account/refresh_token_store.hpp"
#include "core/window_title.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"
#include "support/process_run.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"
#include "support/x_window.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The account service, identity provider and update server in one: tokens
// and tickets numbered in the order asked, no update files.
test::Reply answer(const test::ReceivedRequest& request, std::atomic<int>& grants, std::atomic<int>& tickets) {
    // The counter rises before the reply is built, so the first grant is access-1 with rotated-1
    // and the second access-2 with rotated-2. Tests tell from these numbers which request a token
    // came from. Both counters are atomic because the service's handler raises them while the test
    // may be reading.
    if (request.path == "/oauth2/token") {
        const std::string n = std::to_string(++grants);
        return {200,
                R"({"access_token":"access-)" + n + R"(","refresh_token":"rotated-)" + n + R"(","expires_in":300})"};
    }
    if (request.path == "/auth/me/characters") return {200, R"({"display_name":"Mira"})"};
    if (request.path == "/auth/game-token") return {200, R"({"ticket":"ticket-)" + std::to_string(++tickets) + R"("})"};
    // Requests below /updates end here too, so the update check finds no files and finishes
    // without a download.
    return {404, "not found", "text/plain"};
}

// Polls without blocking and returns the raw wait status, or nullopt once the limit has passed; a
// limit of zero looks just once. The call that sees the end also reaps the child. For a child
// already reaped waitpid gives -1, which leaves the loop at once with status 0, so the real exit
// status comes from the first successful call.
std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

class LauncherSession : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(install);
        fs::copy_file(fs::path(VAELMOOR_TEST_PROGRAMS_DIR) / "addressed_launcher", install / "vaelmoor-launcher");
        fs::copy_file(fs::path(VAELMOOR_TEST_PROGRAMS_DIR) / "record_client", install / "Vaelmoor-Game.exe");
        fs::create_directories(record);
        // A fatal failure in SetUp keeps the test body from running without a display.
        ASSERT_TRUE(x.connected());
    }

    void TearDown() override {
        // A pid of -1 means no launcher was started. One that a test has already waited for counts
        // as ended here, so its number is not signalled again.
        if (pid > 0 && !wait_for_end(pid, 0ms)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The parent returns straight after the fork. The child must not return: it either becomes the
    // launcher or leaves through _exit, which skips the destructors and exit handlers it copied
    // from the test process.
    void start_launcher() {
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid != 0) return;
        const int fd = ::creat(log.c_str(), 0644);
        ::dup2(fd, STDERR_FILENO);
        ::setenv("DISPLAY", x_server.display().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("OVYX_DEV", "1", 1);
        ::setenv("RECORD_DIR", record.c_str(), 1);
        ::setenv("CLIENT_GATE", gate.c_str(), 1);
        // One loopback service plays every peer. The launcher gets its address through the
        // environment, because the port is known only once the service is running.
        const std::string base = backend.base_url();
        ::setenv("LAUNCHER_API_BASE", base.c_str(), 1);
        ::setenv("LAUNCHER_TOKEN_ENDPOINT", (base + "/oauth2/token").c_str(), 1);
        ::setenv("LAUNCHER_UPDATE_BASE", (base + "/updates").c_str(), 1);
        ::setenv("LAUNCHER_CREDENTIAL_SERVICE", credentials.name().c_str(), 1);
        // The old value is copied into a new string before setenv replaces the variable it points
        // into.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        ::chdir(install.c_str());
        const fs::path launcher = install / "vaelmoor-launcher";
        ::execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    // The child creates the log itself, so the parent may look before it exists; that counts as an
    // empty log.
    std::string log_text() const { return fs::exists(log) ? test::read_file(log) : std::string(); }

    // Reads the whole log again on each turn, so a line written before the call is found as well.
    // To wait for a second occurrence of the same text this would not do.
    bool wait_for_log(const std::string& text, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (log_text().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The command passes through a shell and the arguments are not quoted, so callers hand over
    // plain words and numbers. DISPLAY is set for this one command, which leaves the test's own
    // environment alone.
    int xdotool(const std::string& arguments) const {
        const std::string command = "DISPLAY=" + x_server.display() + " xdotool " + arguments;
        return std::system(command.c_str());
    }

    std::string xdotool_output(const std::string& arguments) const {
        const std::string command = "DISPLAY=" + x_server.display() + " xdotool " + arguments;
        std::string out;
        // If the pipe can't be opened the result is empty, which window_pair then reports as
        // nullopt. Lines longer than the buffer arrive in pieces and are joined again.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            ::pclose(pipe);
        }
        return out;
    }

    // Clicks at a point of the window, in points at display scale `scale`.
    void click(unsigned long window, int x_point, int y_point, int scale = 1) const {
        // Positions count from the window's corner in pixels, so points are multiplied first:
        // (100, 20) at scale 2 becomes (200, 40).
        xdotool("mousemove --sync --window " + std::to_string(window) + " " + std::to_string(x_point * scale) + " " +
                std::to_string(y_point * scale));
        // The pauses keep move, press and release apart. Sent at once they could fall into a
        // single frame of the launcher.
        std::this_thread::sleep_for(100ms);
        xdotool("mousedown 1");
        std::this_thread::sleep_for(100ms);
        xdotool("mouseup 1");
    }

    // "Position" or "Geometry" of the window, as xdotool reports it.
    std::optional<std::pair<int, int>> window_pair(unsigned long window, const std::string& what) const {
        const std::string text = xdotool_output("getwindowgeometry " + std::to_string(window));
        // "  Position: 220,130 (screen: 0)" and "  Geometry: 2560x1440".
        const auto at = text.find(what + ": ");
        if (at == std::string::npos) return std::nullopt;
        int first = 0, second = 0;
        // One character takes the separator of either form, the comma of "220,130" or the x of
        // "2560x1440". Reading starts two characters after the word, behind its colon and space.
        char separator = 0;
        std::istringstream in(text.substr(at + what.size() + 2));
        if (!(in >> first >> separator >> second)) return std::nullopt;
        return std::pair{first, second};
    }
    std::optional<std::pair<int, int>> window_position(unsigned long window) const {
        return window_pair(window, "Position");
    }

    // A loaded machine draws the frame that takes the release late: wait for
    // the window to come to `expected` rather than reading it once.
    std::optional<std::pair<int, int>> settled_position(unsigned long window, std::pair<int, int> expected) const {
        // A failed reading differs from the expected position as well, so it is tried again. After
        // ten seconds the last reading is returned whatever it is, and the caller's checks then
        // show how far off the window was.
        auto position = window_position(window);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (position != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            position = window_position(window);
        }
        return position;
    }

    // Presses at `from` (pixels into the window), moves `steps` times by
    // `step` pixels, releases.
    void drag(unsigned long window, std::pair<int, int> from, int steps, std::pair<int, int> step) const {
        // Only the start is given relative to the window. The later moves are relative to the
        // pointer, because the window itself travels during the drag and its corner is no fixed
        // reference.
        xdotool("mousemove --sync --window " + std::to_string(window) + " " + std::to_string(from.first) + " " +
                std::to_string(from.second));
        std::this_thread::sleep_for(150ms);
        xdotool("mousedown 1");
        std::this_thread::sleep_for(150ms);
        for (int i = 0; i < steps; ++i) {
            // The "--" ends xdotool's options, so that a negative step such as -5 is read as a
            // number.
            xdotool("mousemove_relative --sync -- " + std::to_string(step.first) + " " + std::to_string(step.second));
            std::this_thread::sleep_for(60ms);
        }
        // The launcher gets time to draw the last move before the button comes up.
        std::this_thread::sleep_for(300ms);
        xdotool("mouseup 1");
        std::this_thread::sleep_for(300ms);
    }

    // ADD_FAILURE records the failure but does not stop the test, so callers must check for the 0
    // that stands for no window.
    unsigned long wait_for_window() {
        const auto window = x.wait_for_window(launcher_window_title, 60s);
        if (!window) ADD_FAILURE() << "no window; the launcher said:\n" << log_text();
        return window.value_or(0);
    }

    // Member order matters from here on: the counters come before the service whose handler uses
    // them, dir before the paths built from it, and the X server before the connection to it.
    // Destruction runs the other way round, after TearDown has ended the launcher.
    std::atomic<int> grants{0};
    std::atomic<int> tickets{0};
    test::LoopbackService backend{[this](const test::ReceivedRequest& r) { return answer(r, grants, tickets); }};
    test::TestCredentialService credentials;
    test::TempDir dir;
    fs::path install = dir / "Vaelmoor Quenmark";
    fs::path record = dir / "record";
    fs::path gate = dir / "client-may-exit";
    fs::path log = dir / "launcher-stderr.txt";
    test::PrivateXServer x_server;
    test::XConnection x{x_server.display()};
    pid_t pid = -1;
};

// A newline at the end adds no empty line, so "a\nb\n" gives two entries; empty lines in between
// are kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(LauncherSession, PlayAfterASilentSignInStartsTheClientWhichRefreshesItsTicketAndEndsTheLauncher) {
    // The token has to be stored before the launcher starts, since the silent sign-in takes it
    // from there.
    ASSERT_TRUE(save_refresh_token("stored-token", credentials.name()));
    start_launcher();
    const unsigned long window = wait_for_window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_log("[AUTH] Authenticated event — refresh_token present: true", 60s)) << log_text();

    // Play is enabled once the update check has ended too; until then a click
    // does nothing.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(record / "cwd") && std::chrono::steady_clock::now() < deadline) {
        click(window, 1057, 537);
        for (int i = 0; i < 10 && !fs::exists(record / "cwd"); ++i) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(fs::exists(record / "cwd")) << log_text();
    // However many clicks it took, one ticket was asked for.
    EXPECT_EQ(tickets, 1);
    std::vector<test::ReceivedRequest> ticket_requests;
    for (const auto& r : backend.requests())
        if (r.path == "/auth/game-token") ticket_requests.push_back(r);
    ASSERT_EQ(ticket_requests.size(), 1u);
    test::expect_request(ticket_requests[0], {"POST", "/auth/game-token", "", "", "access-1"});

    const auto args = lines_of(test::read_file(record / "args"));
    // Four options with a value each. The port in args[5] and the secret in args[7] differ from
    // run to run, so the secret is checked by its form and the port against the log.
    ASSERT_EQ(args.size(), 8u) << test::read_file(record / "args");
    EXPECT_EQ(args[0], "--ticket");
    EXPECT_EQ(args[1], "ticket-1");
    EXPECT_EQ(args[2], "--server");
    EXPECT_EQ(args[3], std::string(settings::server_global));
    EXPECT_EQ(args[4], "--refresh-port");
    EXPECT_EQ(args[6], "--refresh-secret");
    EXPECT_EQ(args[7].size(), 48u);
    EXPECT_EQ(args[7].find_first_not_of("0123456789abcdef"), std::string::npos) << args[7];
    EXPECT_EQ(test::read_file(record / "cwd"), install.string());
    EXPECT_NE(log_text().find("[LAUNCHER-IPC] Ticket server listening on 127.0.0.1:" + args[5]), std::string::npos);

    // The running client asks the launcher for a fresh ticket.
    httplib::Client client("127.0.0.1", std::stoi(args[5]));
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    // The wrong secret must be turned away before a ticket is asked for. Play used ticket-1, so
    // the ticket-2 expected below also shows that this request used none.
    const auto refused = client.Post("/refresh", {{"Authorization", "Bearer wrong"}}, "", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    const auto fresh = client.Post("/refresh", {{"Authorization", "Bearer " + args[7]}}, "", "application/json");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200) << fresh->body;
    EXPECT_NE(fresh->body.find("\"ticket\":\"ticket-2\""), std::string::npos) << fresh->body;

    // The client's exit ends the launcher with code 0.
    test::write_file(gate, "");
    const auto status = wait_for_end(pid, 30s);
    EXPECT_EQ(test::describe_wait_status(status), "exit code 0") << log_text();
    EXPECT_NE(log_text().find("[LAUNCHER] Client exited; closing launcher."), std::string::npos) << log_text();
    // The start-up sign-in was grant 1 and the ticket refresh grant 2, so the store must have
    // moved on from stored-token to the latest rotated token.
    EXPECT_EQ(load_refresh_token(credentials.name()), "rotated-2") << "the refresh kept the rotated token";
}

TEST_F(LauncherSession, ADragOnTheBackgroundMovesTheWindowAndTheCloseButtonEndsTheLauncher) {
    start_launcher();
    const unsigned long window = wait_for_window();
    ASSERT_NE(window, 0u);
    // This line in the log shows that start-up has got as far as its ticket server; the pause
    // after it lets the window settle before its position is read.
    ASSERT_TRUE(wait_for_log("[LAUNCHER-IPC] Ticket server listening", 30s)) << log_text();
    std::this_thread::sleep_for(500ms);
    const auto before = window_position(window);
    ASSERT_TRUE(before);

    // Pressed on the empty sky, moved in steps, released.
    drag(window, {560, 70}, 10, {12, -5});
    // Ten steps of (12, -5) make (120, -50). The checks use differences because the place where
    // the window first appears is not fixed.
    const auto after = settled_position(window, {before->first + 120, before->second - 50});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->first - before->first, 120);
    EXPECT_EQ(after->second - before->second, -50);

    click(window, 1244, 28);
    EXPECT_EQ(test::describe_wait_status(wait_for_end(pid, 20s)), "exit code 0") << log_text();
}

TEST_F(LauncherSession, AtDisplayScaleTwoTheWindowIsItsSizeInPointsAndADragStillFollowsThePointer) {
    // The display scale comes from the desktop's Xft.dpi.
    x.set_resources("Xft.dpi:\t192\n");
    // The resources are set before the start so that the launcher finds them when it picks its
    // scale: 192 dpi over the usual 96 gives 2.
    start_launcher();
    const unsigned long window = wait_for_window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for_log("[LAUNCHER-IPC] Ticket server listening", 30s)) << log_text();
    // The window is 1280 by 720 points, doubled in pixels.
    EXPECT_EQ(window_pair(window, "Geometry"), (std::pair{2560, 1440}));
    std::this_thread::sleep_for(500ms);
    const auto before = window_position(window);
    ASSERT_TRUE(before);

    // The sky at (560, 70) points is (1120, 140) pixels into the window.
    drag(window, {1120, 140}, 10, {8, 4});
    // Steps and positions are both in pixels here, so ten steps of (8, 4) move the window by (80,
    // 40). Applying the scale to the movement as well would give (160, 80).
    const auto after = settled_position(window, {before->first + 80, before->second + 40});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->first - before->first, 80);
    EXPECT_EQ(after->second - before->second, 40);

    // This end comes as a close request to the window instead of a click on the launcher's own
    // button, and must give the same exit code.
    x.send_close(window);
    EXPECT_EQ(test::describe_wait_status(wait_for_end(pid, 20s)), "exit code 0") << log_text();
}

}  // namespace
}  // namespace vaelmoor
