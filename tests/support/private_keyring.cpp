/*
 * Gives the process a session bus of its own with a keyring daemon on it that keeps its data below
 * `home`. The constructor forks dbus-daemon, reads its address from a pipe, publishes that in the
 * environment, and only then starts the keyring daemon and waits for its bus name. The environment
 * variable belongs to the whole process, so objects that overlap must go in reverse order of
 * creation.
 */
#include "support/private_keyring.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/process_run.hpp"

namespace vaelmoor::test {

PrivateKeyring::PrivateKeyring(const std::filesystem::path& home) {
    // Copied before the variable is overwritten below; without a value the destructor unsets it.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_address_ = address;
    std::filesystem::create_directories(home / ".local" / "share" / "keyrings");

    // Made without close-on-exec, because the write end must stay open in dbus-daemon after the
    // exec.
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Taken before the fork, since getpid() in the child would give the child's own id.
    const pid_t parent = ::getpid();
    bus_pid_ = ::fork();
    if (bus_pid_ < 0) throw std::runtime_error("fork failed");
    if (bus_pid_ == 0) {
        end_with_parent(parent);
        ::close(fds[0]);
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        // Tells the daemon which descriptor gets its address: "--print-address=6" when the write
        // end is 6.
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", print.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // With the parent's write end closed, a child that dies early gives end of file and ends the
    // loop at once. The 30 seconds apply to each wait for a byte, not to the whole address.
    std::string address;
    pollfd waiting{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&waiting, 1, 30'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(fds[0]);
    // Only the newline proves the address complete; a timeout or end of file leaves another
    // character in `c`. The child is then killed and reaped before the throw, as the destructor
    // will not run.
    if (c != '\n' || address.empty()) {
        ::kill(bus_pid_, SIGKILL);
        ::waitpid(bus_pid_, nullptr, 0);
        throw std::runtime_error("dbus-daemon did not start");
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // The daemon makes the default "login" collection only when unlocked
    // with a non-empty password; the keyring dies with the test's folder.
    const ChildEnv env{{"HOME", home.string()}, {"XDG_DATA_HOME", (home / ".local" / "share").string()}};
    // printf adds no newline, so the password read from standard input is the bare word.
    const auto unlocked = run_program(
        "/bin/sh", {"-c", "printf throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null"}, env);
    // Finishes setting up the daemon that the unlock step left running.
    const auto started =
        run_program("/bin/sh", {"-c", "gnome-keyring-daemon --start --components=secrets >/dev/null"}, env);
    if (unlocked.exit_code != 0 || started.exit_code != 0)
        throw std::runtime_error("gnome-keyring-daemon did not start: " + unlocked.stderr_text + started.stderr_text);
    // The daemon takes its bus name a moment after it starts; a client that
    // comes first would have the bus start a second daemon, which hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // The exit code is that of grep, the pipeline's last command, so a dbus-send that fails
        // counts as "not yet" and is tried again.
        const auto owned = run_program(
            "/bin/sh", {"-c",
                        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'"});
        if (owned.exit_code == 0) break;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the keyring daemon never took its bus name");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PrivateKeyring::~PrivateKeyring() {
    // The keyring daemon ends with its bus.
    ::kill(bus_pid_, SIGTERM);
    ::waitpid(bus_pid_, nullptr, 0);
    if (saved_address_)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace vaelmoor::test
