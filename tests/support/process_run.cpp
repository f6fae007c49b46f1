#include "support/process_run.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vaelmoor::test {

void end_with_parent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(125);
}

pid_t start_child(const std::filesystem::path& program, const std::vector<std::string>& args, const ChildEnv& env,
                  const std::optional<std::filesystem::path>& working_dir, int err_fd) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid != 0) return pid;
    ::dup2(err_fd, STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    for (const auto& [key, value] : env) {
        if (value)
            ::setenv(key.c_str(), value->c_str(), 1);
        else
            ::unsetenv(key.c_str());
    }
    if (working_dir && ::chdir(working_dir->c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    std::string program_text = program.string();
    argv.push_back(program_text.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program_text.c_str(), argv.data());
    ::_exit(127);
}

namespace {

int capture_file() {
    char name[] = "/tmp/vaelmoor-child-stderr-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    return fd;
}

// Waits for the child (killing it after `timeout`) and reads what it wrote
// to `err_fd`, which is closed afterwards.
RunResult collect(pid_t pid, int err_fd, std::chrono::milliseconds timeout) {
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);

    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(err_fd, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        result.stderr_text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    ::close(err_fd);
    return result;
}

}  // namespace

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args, const ChildEnv& env,
                      std::chrono::milliseconds timeout, std::optional<std::filesystem::path> working_dir) {
    const int err_fd = capture_file();
    const pid_t pid = start_child(program, args, env, working_dir, err_fd);

    return collect(pid, err_fd, timeout);
}

RunningProgram::~RunningProgram() {
    if (ended_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool RunningProgram::running() {
    if (!ended_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

RunningProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const ChildEnv& env) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) throw std::runtime_error("cannot open /dev/null");
    const pid_t pid = start_child(program, args, env, std::nullopt, null_fd);
    ::close(null_fd);
    return RunningProgram(pid);
}

RunResult run_in_child(const std::function<int()>& body, std::chrono::milliseconds timeout) {
    const int err_fd = capture_file();
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(err_fd, STDERR_FILENO);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return collect(pid, err_fd, timeout);
}

std::string describe_wait_status(const std::optional<int>& status) {
    if (!status) return "did not end";
    if (WIFSIGNALED(*status)) return "ended by signal " + std::to_string(WTERMSIG(*status));
    return "exit code " + std::to_string(WEXITSTATUS(*status));
}

}  // namespace vaelmoor::test
