#include "core/jobs.hpp"

#include <system_error>
#include <thread>

#include "core/log.hpp"
#include "platform/process.hpp"

namespace vaelmoor {
namespace {

thread_local bool on_job_thread = false;

// Thrown only to unwind a job whose own spawn of a further job failed; the
// job wrapper catches it, so it never leaves the job.
struct JobStopped {};

}  // namespace

void spawn_job(std::function<void()> job) {
    try {
        std::thread thread([job = std::move(job)] {
            on_job_thread = true;
            try {
                job();
            } catch (const JobStopped&) {
            }
        });
        thread.detach();
    } catch (const std::system_error& e) {
        log_stderr(std::string("failed to spawn thread: ") + e.what());
        if (on_job_thread) throw JobStopped{};
        platform::exit_process(101);
    }
}

void end_launcher(const std::expected<void, std::string>& gui_result) {
    if (!gui_result) {
        log_stderr("Error: " + gui_result.error());
        platform::exit_process(1);
    }
    platform::exit_process(0);
}

}  // namespace vaelmoor
