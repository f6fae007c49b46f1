#include "app/launcher_app.hpp"

#include "account/startup_sign_in.hpp"

namespace vaelmoor {

LauncherApp::LauncherApp(AuthEventSender sender, AuthEventReceiver receiver)
    : auth_sender(std::move(sender)), auth_receiver(std::move(receiver)) {}

// The frame is cleared to transparent black (the clear colour) and nothing is
// painted yet.
void LauncherApp::update(gui::Frame&) {}

std::unique_ptr<LauncherApp> build_app(gui::CreationContext&, const AccountSettings& account) {
    // The account-event channel exists before any account job starts.
    auto [sender, receiver] = make_auth_event_channel();
    // With a stored refresh token the player is signed in silently; the
    // screens stay signed out until that job reports.
    start_startup_sign_in(sender, account);
    return std::make_unique<LauncherApp>(std::move(sender), std::move(receiver));
}

std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context) { return build_app(context); }

}  // namespace vaelmoor
