#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "account/account_settings.hpp"
#include "account/auth_event.hpp"
#include "account/game_client.hpp"
#include "account/refresh_token_writer.hpp"
#include "app/auth_state.hpp"
#include "app/gui_app.hpp"
#include "app/ui/screens/main_screen_layout.hpp"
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

// The sign-in form's texts as typed.
struct SignInForm {
    std::string email;
    std::string password;
};

// The create-account form: its texts as typed, what the account service
// answered last, and whether a registration runs.
struct RegistrationForm {
    std::string username;
    std::string email;
    std::string password;
    std::string password_repeat;
    // Per-field errors: "username", "email", "password", "password_repeat",
    // "form".
    std::unordered_map<std::string, std::vector<std::string>> field_errors;
    std::optional<std::string> failure_message;
    std::optional<RegistrationResult> result;
    bool offer_signup_page = false;  // the service failed: the web sign-up page is offered
    bool running = false;
};

// The news panel's scroll: the offset shown, one to hand the scroll area on
// the next frame, the thumb's drag, and the sizes the last frame measured.
struct NewsScroll {
    float offset = 0.0f;
    std::optional<float> request;
    float thumb_grab_offset = 0.0f;  // from the thumb's top to the pointer
    bool thumb_dragging = false;
    float view_height = ui::main_layout::news_area.height();
    float content_height = 0.0f;
};

// A drag of the borderless window, from a press outside every widget.
struct WindowDrag {
    bool active = false;
    gui::Point origin;  // where the press was, in window points
};

// The sign-in / create-account modal.
struct ModalState {
    bool open = false;
    bool create_mode = false;      // the create-account form, else the sign-in form
    bool focus_requested = false;  // the form's first field takes the focus
};

// The decoded background, kept to rebuild its texture at a new scale, and
// the display scale it was last built at (0 builds it on the first frame).
struct Background {
    gui::RgbaImage image;
    float pixels_per_point = 0.0f;
};

// The application record, owned by the window host for the life of the
// window.
class LauncherApp final : public gui::GuiApp {
public:
    LauncherApp(AuthEventSender sender, AuthEventReceiver receiver);

    // The application interface; the other slots keep their defaults
    // (nothing saved, 30 s auto-save, transparent black clear colour).
    void update(gui::Frame& frame) override;

    ui::Textures textures;
    Background background;
    // The record's own sender, cloned into every account job; the one
    // receiver, drained by the frame.
    AuthEventSender auth_sender;
    AuthEventReceiver auth_receiver;
    AuthState auth_state;
    // The folder of the running launcher, or "." when it cannot be found.
    std::filesystem::path install_dir = ".";
    SignInForm sign_in;
    RegistrationForm registration;
    ModalState modal;
    NewsScroll news;
    WindowDrag drag;
    // Where a press does not start a window drag; the screens append to it
    // every frame.
    std::vector<gui::Rect> interactive_rects;
    GameServer server = GameServer::global;
    std::optional<std::string> access_token;
    // Why the last Play started no game client; shown until Play is pressed again.
    std::optional<std::string> play_failure;
    // A sign-in, the browser sign-in or the game ticket's request runs.
    bool request_running = false;
    // The game client runs; the launcher only waits for it to end.
    bool client_running = false;
    // The ticket-refresh server's bearer secret (48 lower-case hex digits)
    // and port, for the game client's command line; none when it could not
    // be bound.
    std::optional<std::string> refresh_secret;
    std::optional<std::uint16_t> refresh_port;
    std::optional<std::chrono::steady_clock::time_point> restart_deadline;
    // Shared with the update worker, which writes it; the frame copies it.
    UpdateStatusHandle update_status;

    // Not part of the screens' state: where the account jobs reach their
    // peers, the client's server addresses, the last status copy (kept when
    // the shared record cannot be read), and the clock and process end the
    // frame uses, which tests replace.
    AccountSettings account;
    GameClientSettings game_client;
    UpdateStatus last_status;
    // Where the frame's saves and clears of the stored token go.
    RefreshTokenWriter token_writer;
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
    std::function<void(int)> end_process = [](int code) { platform::exit_process(code); };
    // Where the browser sign-in starts and the identity provider's own pages
    // (recovery, enrollment) live.
    std::string authorize_endpoint{settings::authorize_endpoint};
    std::string idp_base{settings::idp_base};
};

// The built-in images being decoded on other cores.
using ImagesInFlight = std::future<std::unique_ptr<ui::DecodedImages>>;
// Starts decoding them; start-up does so before the window exists, which
// takes longer to come up than the images take to decode.
ImagesInFlight start_decoding_images();

// The construction: registers the fonts, makes the textures (from `images`,
// or from images it starts decoding beside the fonts), then makes the record
// and starts its first jobs, the update worker first. `account` and
// `update` say where those jobs reach their peers; the launcher uses the
// built-in settings.
std::unique_ptr<LauncherApp> build_app(gui::CreationContext& context, const AccountSettings& account = {},
                                       const UpdateWorkerSettings& update = {}, ImagesInFlight images = {});

// Builds the record; handed to the window host by start-up. Installs the
// PNG and SVG image loaders first, each only when the context has none of
// that kind yet.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context, ImagesInFlight images = {});
// The same with the jobs' peers given, for a launcher run against test services.
std::unique_ptr<gui::GuiApp> create_app(gui::CreationContext& context, const AccountSettings& account,
                                        const UpdateWorkerSettings& update);

}  // namespace vaelmoor
