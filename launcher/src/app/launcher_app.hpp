#pragma once

#include <filesystem>
#include <memory>

#include "app/window_host.hpp"
#include "update/update_status.hpp"

namespace vaelmoor {

// The application record, owned by the window host for the life of the
// window.
class LauncherApp final : public gui::GuiApp {
public:
    void update(gui::Frame& frame) override;

    // Shared with the update worker, which writes it; the frame copies it.
    UpdateStatusHandle update_status;
    // The folder of the running launcher, or "." when it cannot be found.
    std::filesystem::path install_dir;
};

// Construction: the record, with the first background jobs started (the
// update worker among them).
std::unique_ptr<LauncherApp> build_app(gui::CreationContext& context);

// Builds the record; handed to the window host by start-up.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context);

}  // namespace vaelmoor
