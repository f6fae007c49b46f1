#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"
#include "account/game_client.hpp"
#include "app/auth_state.hpp"
#include "app/gui_app.hpp"
#include "app/ui/textures.hpp"
#include "platform/process.hpp"
#include "update/update_status.hpp"
#include "update/update_worker.hpp"

namespace vaelmoor {

// An accepted registration, as the screen after it shows it.
struct RegistrationResult {
    std::string email;
    std::string message;
    bool verify_email = false;  // a confirmation e-mail was sent
};

// The application record, owned by the window host for the life of the
// window. Fields in the record's documented order.
class LauncherApp final : public gui::GuiApp {
public:
    LauncherApp(AuthEventSender sender, AuthEventReceiver receiver);

    // The application interface; the other slots keep their defaults
    // (nothing saved, 30 s auto-save, transparent black clear colour).
    void update(gui::Frame& frame) override;

    ui::Textures textures;
    // The decoded background, kept to rebuild its texture at a new scale.
    gui::RgbaImage bg_image;
    // The display scale the "bg" texture was last built at; 0 builds it on
    // the first frame.
    float bg_pixels_per_point = 0.0f;
    // The record's own sender, cloned into every account job; the one
    // receiver, drained by the frame.
    AuthEventSender auth_sender;
    AuthEventReceiver auth_receiver;
    AuthState auth_state;
    // The folder of the running launcher, or "." when it cannot be found.
    std::filesystem::path install_dir = ".";
    // The sign-in form.
    std::string login_email;
    std::string login_password;
    // The create-account form.
    std::string reg_username;
    std::string reg_email;
    std::string reg_password;
    std::string reg_password_repeat;
    // Where a press does not start a window drag; the screens append to it
    // every frame.
    std::vector<gui::Rect> interactive_rects;
    std::optional<std::string> reg_failure_message;
    std::optional<RegistrationResult> reg_result;
    std::optional<std::string> access_token;
    // Why the last Play started no game client; shown until Play is pressed again.
    std::optional<std::string> play_failure;
    // The ticket-refresh server's bearer secret (48 lower-case hex digits)
    // and port, for the game client's command line; none when it could not
    // be bound.
    std::optional<std::string> refresh_secret;
    std::optional<float> news_scroll_request;
    std::optional<std::chrono::steady_clock::time_point> restart_deadline;
    // Shared with the update worker, which writes it; the frame copies it.
    UpdateStatusHandle update_status;
    // Per-field registration errors: "username", "email", "password",
    // "password_repeat", "form".
    std::unordered_map<std::string, std::vector<std::string>> field_errors;
    gui::Point drag_origin;
    std::optional<std::uint16_t> refresh_port;
    float news_scroll_offset = 0.0f;
    float thumb_grab_offset = 0.0f;
    float news_view_height = 394.0f;
    float news_content_height = 0.0f;
    bool window_dragging = false;
    std::uint8_t server_choice = 0;  // 0 "Global", 1 "Test"
    bool modal_open = false;
    bool modal_create_mode = false;
    bool offer_signup_page = false;
    bool registering = false;
    bool focus_requested = false;
    bool request_running = false;
    bool thumb_dragging = false;
    bool client_running = false;

    // Not part of the screens' state: where the account jobs reach their
    // peers, the client's server addresses, the last status copy (kept when
    // the shared record cannot be read), and the clock and process end the
    // frame uses, which tests replace.
    AccountSettings account;
    GameClientSettings game_client;
    UpdateStatus last_status;
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
    std::function<void(int)> end_process = [](int code) { platform::exit_process(code); };
    // Where the browser sign-in starts and the identity provider's own pages
    // (recovery, enrollment) live.
    std::string authorize_endpoint{settings::authorize_endpoint};
    std::string idp_base{settings::idp_base};
};

// The construction: registers the fonts, makes the textures, then makes the
// record and starts its first jobs, the update worker first. `account` and
// `update` say where those jobs reach their peers; the launcher uses the
// built-in settings.
std::unique_ptr<LauncherApp> build_app(gui::CreationContext& context, const AccountSettings& account = {},
                                       const UpdateWorkerSettings& update = {});

// Builds the record; handed to the window host by start-up. Installs the
// PNG and SVG image loaders first, each only when the context has none of
// that kind yet.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context);
// The same with the jobs' peers given, for a launcher run against test services.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context, const AccountSettings& account,
                                        const UpdateWorkerSettings& update);

}  // namespace vaelmoor
