#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vaelmoor::platform {

enum class StdStream {
    inherit,  // the launcher's own handle
    null,     // empty input / output thrown away
};

struct SpawnOptions {
    // Working folder of the child; the launcher's own when empty.
    std::optional<std::filesystem::path> working_dir;
    StdStream stdin_mode = StdStream::inherit;
    StdStream stdout_mode = StdStream::inherit;
    StdStream stderr_mode = StdStream::inherit;
    // Hide any console window the child would get (no effect on POSIX).
    bool no_window = false;
};

// A started child process. Dropping it lets the child run on, unwaited.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(long long id) : id_(id) {}
    ChildProcess(ChildProcess&& other) noexcept : id_(other.id_) { other.id_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    long long id() const { return id_; }
    // Blocks until the child ends; its exit code, or the system's error text.
    // A child ended by a signal reports 128 + the signal number.
    std::expected<int, std::string> wait();

private:
    long long id_ = -1;
};

// Starts `program` with `args` (the program name is not among them). A program
// given without a folder is looked up on the executable search path.
std::expected<ChildProcess, std::string> spawn_process(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args,
                                                       const SpawnOptions& options = {});

// Starts the system's command processor ("cmd", from the program search) on
// the script file with "/C", in the script's folder. The script's path
// reaches it whole whatever the folder holds (spaces, "(x86)", "&", "%",
// any letter).
std::expected<ChildProcess, std::string> spawn_command_script(const std::filesystem::path& script,
                                                              const SpawnOptions& options = {});

// Runs `program` as a helper the player never sees: no window, an empty
// standard input, its output read and thrown away. Waits for it to end.
// Its exit code, or the error text when it could not be started or waited for.
std::expected<int, std::string> run_hidden_and_wait(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args);

// Ends the whole process at once with the exit code: buffered standard
// streams are flushed, but no thread is waited for and no exit-time
// destructor or handler runs.
[[noreturn]] void exit_process(int code);

}  // namespace vaelmoor::platform
