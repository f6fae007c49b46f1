#pragma once

#include "app/window_host.hpp"

namespace vaelmoor {

// The application record, owned by the window host for the life of the
// window.
class LauncherApp final : public gui::GuiApp {
public:
    void update(gui::Frame& frame) override;
};

// Builds the record; handed to the window host by start-up.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context);

}  // namespace vaelmoor
