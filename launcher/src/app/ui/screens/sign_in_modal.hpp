#pragma once

namespace vaelmoor {
class LauncherApp;
}

namespace vaelmoor::ui {

// The sign-in / create-account modal, drawn over the main screen while
// `modal_open` is set. It opens its own full-window layer above every other
// one, so the screen below takes neither the hover nor the clicks; call it
// from the main screen's last step, inside or outside the screen's panel.
void sign_in_modal(LauncherApp& app);

// The password login from the sign-in form: nothing while a request runs;
// "Enter an email and password" when a field is empty; otherwise the
// working state and the login job with the texts as typed.
void start_auth_request_thread(LauncherApp& app);

}  // namespace vaelmoor::ui
