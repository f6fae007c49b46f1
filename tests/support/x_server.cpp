#include "support/x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <stdexcept>

#include "support/process_run.hpp"

namespace vaelmoor::test {

namespace {

// A display number of its own, far from the low ones that -displayfd hands
// out; an Xvfb in a private network namespace cannot see the listeners of
// the others, so it must not rely on finding the first free number itself.
int random_display_number() {
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(1000, 29000)(generator);
}

}  // namespace

PrivateXServer::PrivateXServer() {
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const std::string display = ":" + std::to_string(random_display_number());
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            end_with_parent(parent);
            ::close(fds[0]);
            const int null_fd = ::open("/dev/null", O_RDWR);
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
            ::dup2(null_fd, STDERR_FILENO);
            const std::string fd_text = std::to_string(fds[1]);
            // Only the abstract socket: no file in the shared /tmp/.X11-unix
            // that another namespace's server could replace or remove.
            ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd_text.c_str(), "-screen", "0", "1920x1080x24",
                     "-nolisten", "tcp", "-nolisten", "unix", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number and a line end once it accepts clients.
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&waiting, 1, 30'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (c == '\n' && !number.empty()) {
            display_ = ":" + number;
            return;
        }
        // Taken by another server: try another number.
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    throw std::runtime_error("Xvfb did not start");
}

PrivateXServer::~PrivateXServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace vaelmoor::test
