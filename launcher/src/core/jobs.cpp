#include "core/jobs.hpp"

#include <system_error>
#include <thread>

#include "core/log.hpp"
#include "platform/process.hpp"

namespace vaelmoor {

void spawn_job(std::move_only_function<void()> job) {
    try {
        std::thread(std::move(job)).detach();
    } catch (const std::system_error& e) {
        // From any thread: a job left half-started (the update worker at
        // its last step, say) would leave the screens waiting for good.
        log_stderr(std::string("failed to spawn thread: ") + e.what());
        platform::exit_process(thread_failure_exit_code);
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
