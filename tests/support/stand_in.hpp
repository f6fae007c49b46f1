#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Stand-ins for the system tools "reg" and "powershell", and what tests need
// to drive them. A stand-in is steered by its environment:
//   STAND_IN_RECORD  a file; each run appends its argv[0] and arguments
//   STAND_IN_EXIT_<KEY>  the exit code of runs with that key (default 0)
//   STAND_IN_GATE    a file; a "powershell" run waits until it exists
//                    before exiting
namespace vaelmoor::test {

// One run of a stand-in: the name it was started under, then its arguments.
using RecordedRun = std::vector<std::string>;

// Appends this run to the record file, when one is named.
void record_run(int argc, char** argv);

// The exit code for runs with `key` (0 unless STAND_IN_EXIT_<key> says).
int stand_in_exit_code(const std::string& key);

// Waits (at most a minute) until the gate file exists, when one is named.
void wait_at_gate();

// Every run recorded in `record`, in order; none when the file is missing.
std::vector<RecordedRun> recorded_runs(const std::filesystem::path& record);

// The environment that keeps a launcher's branding migration inside `root`:
// the stand-ins of `programs_dir` first on PATH (recording nothing) and the
// home, desktop and Start Menu folders below `root`.
std::vector<std::pair<std::string, std::optional<std::string>>> migration_sandbox_env(
    const std::filesystem::path& root, const std::filesystem::path& programs_dir);

}  // namespace vaelmoor::test
