#pragma once

namespace vaelmoor::ui {

// A window over the whole display without frame, padding, background or
// scrolling: the layer a screen draws on. `on_top` keeps it above every
// other layer (the modal's own layer, so that the screen below cannot take
// the hover from it). Every begin_panel needs its end_panel.
void begin_panel(const char* name, bool on_top = false);
void end_panel();

}  // namespace vaelmoor::ui
