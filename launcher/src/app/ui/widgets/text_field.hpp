#pragma once

#include <string>
#include <string_view>

#include "app/gui_app.hpp"
#include "app/ui/colour.hpp"

namespace vaelmoor::ui {

// The plate behind every text field (dark parchment-brown); its alpha is 240.
inline constexpr Rgba field_plate_colour{36, 27, 20, 240};

// What the text edit did this frame.
struct FieldResponse {
    bool has_focus = false;   // it holds the keyboard focus after this frame's input
    bool changed = false;     // its text changed this frame
    bool lost_focus = false;  // it held the focus and gave it up this frame (Enter, Tab, a click elsewhere)
};

struct TextFieldFlags {
    bool password = false;  // shows dots for the text
    bool inert = false;     // takes no input and gives up the focus
    bool error = false;     // the outline stays red, focused or not
};

// A single-line text field on a rounded translucent plate with a coloured
// outline (red in error, jade while focused). Edits `buffer` in place;
// `field_id` is the text edit's widget id, so that `request_focus` and
// `has_focus` reach it.
FieldResponse text_field(std::string_view field_id, gui::Rect rect, std::string& buffer, std::string_view hint,
                         TextFieldFlags flags = {});

// Gives the field `field_id` of the current window the keyboard focus: the
// field takes it on the frame after it was next drawn (Dear ImGui moves
// focus between frames).
void request_focus(std::string_view field_id);

// Whether the field `field_id` of the current window has the keyboard focus.
bool has_focus(std::string_view field_id);

// Whether `key` was pressed this frame (no key repeat).
bool key_pressed(int imgui_key);

}  // namespace vaelmoor::ui
