#include "platform/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vaelmoor::platform {

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        id_ = other.id_;
        other.id_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() = default;

std::expected<int, std::string> ChildProcess::wait() {
    if (id_ <= 0) return std::unexpected(std::string("no child process"));
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(static_cast<pid_t>(id_), &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return std::unexpected(std::string(std::strerror(errno)));
    id_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

namespace {

class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }
    bool ok() const { return ok_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

int redirect_to_null(posix_spawn_file_actions_t* actions, int fd, int flags) {
    return ::posix_spawn_file_actions_addopen(actions, fd, "/dev/null", flags, 0);
}

}  // namespace

std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args,
                                                       const SpawnOptions& options) {
    FileActions actions;
    if (!actions.ok()) return std::unexpected(std::string("cannot prepare the child process"));
    int rc = 0;
    if (options.working_dir) rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), options.working_dir->c_str());
    if (rc == 0 && options.stdin_mode == StdStream::null) rc = redirect_to_null(actions.get(), STDIN_FILENO, O_RDONLY);
    if (rc == 0 && options.stdout_mode == StdStream::null)
        rc = redirect_to_null(actions.get(), STDOUT_FILENO, O_WRONLY);
    if (rc == 0 && options.stderr_mode == StdStream::null)
        rc = redirect_to_null(actions.get(), STDERR_FILENO, O_WRONLY);
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));

    const std::string program_text = program.string();
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program_text.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // A bare name goes through the executable search path, like the Windows
    // program search; anything with a folder is taken as it stands.
    const bool search = program_text.find('/') == std::string::npos;
    pid_t pid = 0;
    rc = search ? ::posix_spawnp(&pid, program_text.c_str(), actions.get(), nullptr, argv.data(), environ)
                : ::posix_spawn(&pid, program_text.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
    return ChildProcess(pid);
}

std::expected<ChildProcess, std::string> spawn_command_script(const std::filesystem::path& script,
                                                              const SpawnOptions& options) {
    // Arguments stay separate words here; only Windows needs the quoting.
    return spawn_process("cmd", {"/C", script.string()}, options);
}

void exit_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vaelmoor::platform
