#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"
#include "app/window_host.hpp"
#include "update/update_status.hpp"
#include "update/update_worker.hpp"

namespace vaelmoor {

// The application record, owned by the window host for the life of the
// window.
class LauncherApp final : public gui::GuiApp {
public:
    LauncherApp(AuthEventSender sender, AuthEventReceiver receiver);

    void update(gui::Frame& frame) override;

    // Shared with the update worker, which writes it; the frame copies it.
    UpdateStatusHandle update_status;
    // The folder of the running launcher, or "." when it cannot be found.
    std::filesystem::path install_dir;
    // The record's own sender, cloned into every account job; the one
    // receiver, drained by the frame.
    AuthEventSender auth_sender;
    AuthEventReceiver auth_receiver;

    // The ticket-refresh server's port and bearer secret, for the game
    // client's command line; none when it could not be bound.
    std::optional<std::string> refresh_secret;
    std::optional<std::uint16_t> refresh_port;
};

// The construction: makes the record and starts its first jobs, the update
// worker first. `account` and `update` say where those jobs reach their
// peers; the launcher uses the built-in settings.
std::unique_ptr<LauncherApp> build_app(gui::CreationContext& context, const AccountSettings& account = {},
                                       const UpdateWorkerSettings& update = {});

// Builds the record; handed to the window host by start-up.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context);

}  // namespace vaelmoor
