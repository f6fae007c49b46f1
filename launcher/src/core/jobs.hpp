#pragma once

#include <functional>

namespace vaelmoor {

// Starts `job` on a new, detached, unnamed thread with the default stack and
// drops the handle. Nothing ever joins it; results travel through the
// account-event channel, the shared update status or the job's own effects.
//
// When the system refuses the thread, "failed to spawn thread" and the reason
// are logged and the starting thread stops: a job started from another job
// ends that job; on the main thread the launcher ends with exit code 101.
void spawn_job(std::function<void()> job);

}  // namespace vaelmoor
