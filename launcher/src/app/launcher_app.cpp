#include "app/launcher_app.hpp"

namespace vaelmoor {

// The frame is cleared to transparent black (the clear colour) and nothing is
// painted yet.
void LauncherApp::update(gui::Frame&) {}

std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext&) { return std::make_unique<LauncherApp>(); }

}  // namespace vaelmoor
