// A crash of the launcher leaves no core file: its memory holds the refresh
// token and the ticket secret, and a core lands in the installation folder.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "core/window_title.hpp"
#include "support/private_keyring.hpp"
#include "support/private_network.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"
#include "support/x_window.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts `program` in `dir` with core files allowed, as a player's shell
// with `ulimit -c unlimited` would.
pid_t start_with_cores(const fs::path& program, const fs::path& dir, const std::string& display) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);
    ::chdir(dir.c_str());
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("OVYX_DEV", "1", 1);
    // A sanitized build would catch the signal itself and turn off cores on
    // its own; the launcher's own setting is what is tested.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer ? sanitizer : "") + ":handle_segv=0:disable_coredump=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
    ::_exit(127);
}

// Crashes the program and gives its wait status.
int crash(pid_t pid) {
    ::kill(pid, SIGSEGV);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

bool holds_core(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("core")) return true;
    return false;
}

TEST(CrashDump, ACrashingLauncherLeavesNoCoreWhereAnotherProgramLeavesOne) {
    // Nothing on the machine's loopback or in its keyring reaches this launcher.
    const auto network = test::enter_private_network();
    ASSERT_TRUE(network) << network.error();
    test::TempDir root;
    const test::PrivateKeyring keyring(root / "keyring");
    const test::PrivateXServer x_server;
    test::XConnection x(x_server.display());
    ASSERT_TRUE(x.connected());

    // The same crash of an ordinary program here does leave a core, so the
    // machine writes them.
    const fs::path other = root / "other";
    fs::create_directories(other);
    const pid_t sleeper = start_with_cores("/bin/sleep", other, x_server.display());
    for (int i = 0; i < 500 && fs::read_symlink("/proc/" + std::to_string(sleeper) + "/exe").filename() != "sleep"; ++i)
        std::this_thread::sleep_for(10ms);
    const int other_status = crash(sleeper);
    ASSERT_TRUE(WIFSIGNALED(other_status) && WCOREDUMP(other_status));
    ASSERT_TRUE(holds_core(other));

    const fs::path install = root / "Vaelmoor";
    fs::create_directories(install);
    fs::copy_file(VAELMOOR_LAUNCHER_PATH, install / "Vaelmoor.exe");
    const pid_t launcher = start_with_cores(install / "Vaelmoor.exe", install, x_server.display());
    const auto window = x.wait_for_window(launcher_window_title, 60s);
    if (!window) {
        (void)crash(launcher);
        FAIL() << "the launcher's window did not come up";
    }
    const int status = crash(launcher);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_FALSE(holds_core(install));
}

}  // namespace
}  // namespace vaelmoor
