#pragma once

// What the launcher's window shows, told by its pixels (the tests cannot read
// text off the screen).

#include "support/x_window.hpp"

namespace vaelmoor::test {

// The launcher's dark buttons and fields, and the modal's dimming.
inline bool dark(int r, int g, int b) { return r + g + b < 300; }

// The sign-in modal's dimming darkens the news parchment.
inline bool modal_shown(Display* display, unsigned long window) {
    return pixel_share(display, window, 60, 420, 200, 100, dark) > 0.9;
}

// Signed in, the account column shows the name on parchment where the dark
// "Sign In" button stands while signed out.
inline bool signed_in_layout(Display* display, unsigned long window) {
    return pixel_share(display, window, 1040, 215, 190, 35, [](int r, int g, int b) { return r + g + b > 450; }) > 0.5;
}

// Signed out: the dark "Sign In" button of the account column.
inline bool signed_out_layout(Display* display, unsigned long window) {
    return pixel_share(display, window, 1040, 215, 190, 35, dark) > 0.5;
}

// The text field of the modal whose top edge is at `top` has the focus: its
// green outline.
inline bool field_focused(Display* display, unsigned long window, int top) {
    return pixel_share(display, window, 490, top - 1, 300, 3, [](int r, int g, int) { return g > 200 && r < 160; }) >
           0.2;
}

// The modal's screen after an accepted registration: its dark "Sign In"
// button stands where the create-account form has parchment.
inline bool registration_accepted(Display* display, unsigned long window) {
    return pixel_share(display, window, 530, 425, 220, 30, dark) > 0.5;
}

// The modal's sign-in form: the left end of its dark browser sign-in button.
inline bool sign_in_form(Display* display, unsigned long window) {
    return pixel_share(display, window, 485, 460, 30, 25, dark) > 0.5;
}

}  // namespace vaelmoor::test
