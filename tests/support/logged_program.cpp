/*
 * Starts a child that writes to a log file, then watches both by polling. running() is the one
 * place that reaps the child and fills `exit_code_`; wait_for_line(), wait_exit() and stop() all
 * learn of the end through it. Nothing is locked, so calls on one object must not overlap between
 * threads.
 */
#include "support/logged_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.hpp"

namespace vaelmoor::test {

LoggedProgram::LoggedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::filesystem::path& log_file, const ChildEnv& env,
                             const std::optional<std::filesystem::path>& working_dir)
    : log_file_(log_file) {
    const int log_fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd < 0) throw std::runtime_error("cannot open " + log_file.string());
    // The file is opened for appending, so its size now marks where this run begins. With 1200
    // bytes from earlier runs, log() returns what follows byte 1200.
    log_start_ = static_cast<std::size_t>(::lseek(log_fd, 0, SEEK_END));
    try {
        pid_ = start_child(program, args, env, working_dir, log_fd);
    } catch (...) {
        ::close(log_fd);
        throw;
    }
    ::close(log_fd);
}

LoggedProgram::~LoggedProgram() { (void)stop(); }

std::string LoggedProgram::log() const {
    std::error_code ec;
    const std::string all = std::filesystem::exists(log_file_, ec) ? read_file(log_file_) : std::string();
    return all.size() > log_start_ ? all.substr(log_start_) : std::string();
}

std::optional<std::string> LoggedProgram::wait_for_line(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Read before checking for the end, so lines written just before it
        // are still found.
        const bool ended = !running();
        const std::string all = log();
        const std::size_t at = all.find(text);
        if (at != std::string::npos) {
            // Widens the match to its line. In "a\nListening on x\n" the text "Listening" is at 2
            // and the newline before it at 1, so the line starts at 2 and runs 14 characters to
            // the newline at 16.
            const std::size_t begin = all.rfind('\n', at);
            const std::size_t start = begin == std::string::npos ? 0 : begin + 1;
            return all.substr(start, all.find('\n', at) - start);
        }
        if (ended || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool LoggedProgram::running() {
    // Once the child is reaped its pid may be given to another process, so the stored code keeps
    // waitpid from being called on it again.
    if (exit_code_ || pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG the call returns 0 at once while the child still runs.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

std::optional<int> LoggedProgram::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The state is checked before the deadline, so a zero timeout still gives the code of a
    // program that has ended.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exit_code_;
}

int LoggedProgram::stop() {
    // Keeps signals away from a pid already reaped and makes repeated calls harmless: the
    // destructor after an explicit stop() just gets the stored code.
    if (!running()) return exit_code_.value_or(-1);
    ::kill(pid_, SIGTERM);
    if (const auto code = wait_exit(std::chrono::seconds(10))) return *code;
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored; this wait is still needed to reap the child, or it
    // would remain a zombie.
    return wait_exit(std::chrono::seconds(10)).value_or(-1);
}

}  // namespace vaelmoor::test
