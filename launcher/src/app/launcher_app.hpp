#pragma once

#include <memory>

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"
#include "app/window_host.hpp"

namespace vaelmoor {

// The application record, owned by the window host for the life of the
// window.
class LauncherApp final : public gui::GuiApp {
public:
    LauncherApp(AuthEventSender sender, AuthEventReceiver receiver);

    void update(gui::Frame& frame) override;

    // The record's own sender, cloned into every account job; the one
    // receiver, drained by the frame.
    AuthEventSender auth_sender;
    AuthEventReceiver auth_receiver;
};

// The construction: makes the record and starts its first jobs. `account`
// says where those jobs reach their peers; the launcher uses the built-in
// settings.
std::unique_ptr<LauncherApp> build_app(gui::CreationContext& context, const AccountSettings& account = {});

// Builds the record; handed to the window host by start-up.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context);

}  // namespace vaelmoor
