#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vaelmoor::test {

struct RunResult {
    int exit_code = -1;
    std::string stderr_text;
    bool timed_out = false;
};

// Runs `program` with `args` in `working_dir`, its standard error captured,
// with extra environment variables set (a value of none unsets the variable).
// A child still running after `timeout` is killed and reported as timed out.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(30),
                      std::optional<std::filesystem::path> working_dir = std::nullopt);

}  // namespace vaelmoor::test
