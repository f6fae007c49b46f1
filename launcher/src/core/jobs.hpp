#pragma once

#include <expected>
#include <functional>
#include <string>

namespace vaelmoor {

// Starts `job` on a new, detached, unnamed thread with the default stack and
// drops the handle. Nothing ever joins it; results travel through the
// account-event channel, the shared update status or the job's own effects.
//
// When the system refuses the thread, "failed to spawn thread" and the reason
// are logged and the launcher ends with `thread_failure_exit_code`, whichever
// thread started the job.
inline constexpr int thread_failure_exit_code = 101;
void spawn_job(std::move_only_function<void()> job);

// Ends the launcher once its window has closed: "Error: " and the error and
// exit code 1 when the GUI could not run, else exit code 0. The process ends
// at once, with the jobs still running: exit-time destructors (the crypto
// library's among them) must not run while a job still uses what they free.
[[noreturn]] void end_launcher(const std::expected<void, std::string>& gui_result);

}  // namespace vaelmoor
