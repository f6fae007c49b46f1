#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process_run.hpp"

namespace vaelmoor::test {

// A program left running with its standard error going to a file, so a test
// can wait for its log lines while it runs. Ended (terminated, then killed)
// and reaped when the object goes, unless it ended before.
class LoggedProgram {
public:
    LoggedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& log_file, const ChildEnv& env = {},
                  const std::optional<std::filesystem::path>& working_dir = std::nullopt);
    ~LoggedProgram();
    LoggedProgram(const LoggedProgram&) = delete;
    LoggedProgram& operator=(const LoggedProgram&) = delete;

    // Everything this run logged so far (the file may hold earlier runs).
    std::string log() const;
    // The first log line holding `text`, waiting up to `timeout` for it;
    // none once the time is up or the program has ended without it.
    std::optional<std::string> wait_for_line(std::string_view text, std::chrono::milliseconds timeout);
    // The exit code once the program has ended, waiting up to `timeout`
    // (-1 for a signal); none while it still runs.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // Asks the program to end (SIGTERM), kills it after 10 seconds, and
    // gives its exit code.
    int stop();
    bool running();
    pid_t pid() const { return pid_; }

private:
    std::filesystem::path log_file_;
    std::size_t log_start_ = 0;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

}  // namespace vaelmoor::test
