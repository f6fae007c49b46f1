// The launcher's window and its way of ending, with a job that hashes and
// draws random bytes without end, as the update check and the sign-in jobs
// do when the player closes the window. Once the job runs it writes
// "$BUSY_JOB_MARKER".

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/window_host.hpp"
#include "core/jobs.hpp"
#include "core/secure_random.hpp"
#include "core/sha256.hpp"
#include "core/window_title.hpp"

namespace {

class IdleApp : public vaelmoor::gui::GuiApp {
public:
    void update(vaelmoor::gui::Frame&) override {}
};

void busy_job(std::string marker) {
    std::vector<std::uint8_t> bytes(1 << 16);
    bool announced = false;
    for (;;) {
        (void)vaelmoor::secure_random_bytes(bytes);
        vaelmoor::Sha256 hasher;
        hasher.update(bytes);
        (void)hasher.finish();
        if (!announced) {
            std::ofstream(marker) << "running";
            announced = true;
        }
    }
}

}  // namespace

int main() {
    const char* marker = std::getenv("BUSY_JOB_MARKER");
    vaelmoor::spawn_job([marker = std::string(marker ? marker : "busy-job-started")] { busy_job(marker); });
    const std::string title(vaelmoor::launcher_window_title);
    vaelmoor::gui::WindowOptions options;
    options.title = title;
    vaelmoor::end_launcher(vaelmoor::gui::run_native(
        title, std::move(options), [](vaelmoor::gui::CreationContext&) { return std::make_unique<IdleApp>(); }));
}
