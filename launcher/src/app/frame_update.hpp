#pragma once

#include "app/gui_app.hpp"

namespace vaelmoor {

class LauncherApp;

// The record's frame: the status copy, the restart countdown, the account
// events, the window drag, Escape, the background's scale, the main screen,
// and when the next frame comes. Never waits on the network or the disk.
void update_frame(LauncherApp& app, gui::Frame& frame);

}  // namespace vaelmoor
