#include "app/launcher_app.hpp"

#include "account/startup_sign_in.hpp"
#include "account/ticket_refresh_server.hpp"
#include "core/install_dir.hpp"

namespace vaelmoor {

LauncherApp::LauncherApp(AuthEventSender sender, AuthEventReceiver receiver)
    : auth_sender(std::move(sender)), auth_receiver(std::move(receiver)) {}

// The frame is cleared to transparent black (the clear colour) and nothing is
// painted yet.
void LauncherApp::update(gui::Frame&) {}

std::unique_ptr<LauncherApp> build_app(gui::CreationContext&, const AccountSettings& account,
                                       const UpdateWorkerSettings& update) {
    auto status = make_update_status();
    auto install_dir = parent_dir();
    run_update_thread(status, update);

    // The account-event channel exists before any account job starts.
    auto [sender, receiver] = make_auth_event_channel();
    // With a stored refresh token the player is signed in silently; the
    // screens stay signed out until that job reports.
    start_startup_sign_in(sender, account);

    auto app = std::make_unique<LauncherApp>(std::move(sender), std::move(receiver));
    app->update_status = std::move(status);
    app->install_dir = install_dir ? *install_dir : std::filesystem::path(".");
    // The game client's way to a fresh ticket; its secret goes nowhere but to
    // that server and the client's command line.
    if (auto endpoint = start_ticket_refresh_server(account)) {
        app->refresh_port = endpoint->port;
        app->refresh_secret = std::move(endpoint->secret);
    }
    return app;
}

std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context) { return build_app(context); }

}  // namespace vaelmoor
