#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vaelmoor::test {

struct RunResult {
    int exit_code = -1;
    std::string stderr_text;
    bool timed_out = false;
};

// Extra environment variables of a child; a value of none unsets the variable.
using ChildEnv = std::vector<std::pair<std::string, std::optional<std::string>>>;

// In a child just forked from `parent`: the child is killed when the thread
// that forked it ends, so a test that is killed on a timeout leaves no
// server behind holding its display, bus or locks.
void end_with_parent(pid_t parent);

// Starts `program` with `args` (in `working_dir` when given), its standard
// error going to `err_fd`, its standard input from /dev/null, and gives its
// process id.
pid_t start_child(const std::filesystem::path& program, const std::vector<std::string>& args, const ChildEnv& env,
                  const std::optional<std::filesystem::path>& working_dir, int err_fd);

// Runs `program` with `args` in `working_dir`, its standard error captured,
// with extra environment variables set (a value of none unsets the variable).
// A child still running after `timeout` is killed and reported as timed out.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const ChildEnv& env = {}, std::chrono::milliseconds timeout = std::chrono::seconds(30),
                      std::optional<std::filesystem::path> working_dir = std::nullopt);

// A program left running by start_program; killed and reaped when the
// object goes, unless it has ended before.
class RunningProgram {
public:
    explicit RunningProgram(pid_t pid) : pid_(pid) {}
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // False once the program has ended.
    bool running();

private:
    pid_t pid_;
    bool ended_ = false;
};

// Starts `program` like run_program, with its standard error thrown away, and
// returns without waiting for it.
RunningProgram start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const ChildEnv& env = {});

// Runs `body` in a forked copy of this process, its standard error
// captured; the copy exits with the code `body` returns, unless `body` ends
// the process itself. For code that ends the process it runs in. In the
// copy only the forking thread exists: `body` must not wait on other threads
// of the test.
RunResult run_in_child(const std::function<int()>& body, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A wait status in words: "exit code N", "ended by signal N", or "did not
// end" for none.
std::string describe_wait_status(const std::optional<int>& status);

}  // namespace vaelmoor::test
