#pragma once

#include <cstdint>
#include <string_view>

#include "app/gui_app.hpp"
#include "app/ui/widgets/widget_context.hpp"
#include "update/update_status.hpp"

namespace vaelmoor {
class LauncherApp;
}

namespace vaelmoor::ui {

// What the status line says while a sign-in or the game ticket runs.
inline constexpr std::string_view starting_game_text = "Starting the game...";

// Paints the whole launcher screen in the current panel and acts on its
// clicks: the news, the account column, the server choice, Play, the status
// line and progress, the window buttons, and the modal over all of it.
// `time` is the frame's input time in seconds; `frame` takes the window
// commands.
void draw_main_screen(LauncherApp& app, const UpdateStatus& status, float time, gui::Frame& frame);

// The main screen's widgets: they take no input while the modal is open
// over them.
WidgetContext main_screen_widgets(LauncherApp& app);

// The rectangle of a header plate `texture_width` × `texture_height` drawn
// 42 points tall and centred on `centre_x`.
gui::Rect header_plate_rect(float centre_x, float top, std::uint32_t texture_width, std::uint32_t texture_height);

// Where the sweeping band of the selected server entry stands at `time`, as
// a fraction of the entry's width (from -0.3 to 1.3).
float sweep_phase(float time);

}  // namespace vaelmoor::ui
