#include "app/launcher_app.hpp"

#include "core/install_dir.hpp"
#include "core/jobs.hpp"
#include "update/update_worker.hpp"

namespace vaelmoor {

// The frame is cleared to transparent black (the clear colour) and nothing is
// painted yet.
void LauncherApp::update(gui::Frame&) {}

std::unique_ptr<LauncherApp> build_app(gui::CreationContext&) {
    auto app = std::make_unique<LauncherApp>();
    app->update_status = make_update_status();
    auto install_dir = parent_dir();
    app->install_dir = install_dir ? *install_dir : std::filesystem::path(".");
    spawn_job([status = app->update_status] { run_update_thread(status); });
    return app;
}

std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context) { return build_app(context); }

}  // namespace vaelmoor
