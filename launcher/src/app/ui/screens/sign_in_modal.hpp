#pragma once

#include <string_view>

namespace vaelmoor {
class LauncherApp;
}

namespace vaelmoor::ui {

// The sign-in / create-account modal, drawn over the main screen while
// `modal.open` is set. It opens its own full-window layer above every other
// one, so the screen below takes neither the hover nor the clicks; call it
// from the main screen's last step, inside or outside the screen's panel.
void sign_in_modal(LauncherApp& app);

// The password login from the sign-in form: nothing while a request runs;
// "Enter an email and password" when a field is empty; otherwise the
// working state and the login job with the texts as typed.
void start_auth_request_thread(LauncherApp& app);

// The text edits' ids, for focus and tests.
inline constexpr std::string_view login_email_field = "modal_login_email";
inline constexpr std::string_view login_password_field = "modal_login_password";
inline constexpr std::string_view registration_field_prefix = "modal_reg_";

// The largest size of the browser sign-in label in "trajan", from 14 down
// in steps of 0.5 but not below 10, at which `label` is at most `width`
// points wide.
float provider_label_size(std::string_view label, float width);

}  // namespace vaelmoor::ui
