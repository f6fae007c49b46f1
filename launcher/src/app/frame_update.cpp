#include "app/frame_update.hpp"

#include <cmath>
#include <string>

#include "account/game_client.hpp"
#include "app/launcher_app.hpp"
#include "app/ui/lanczos.hpp"
#include "app/ui/panel.hpp"
#include "app/ui/screens/main_screen.hpp"
#include "core/log.hpp"
#include "update/self_update.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;

constexpr auto restart_delay = 1s + 200ms;
constexpr auto client_idle_delay = 3600s;
constexpr auto restart_step = 150ms;
constexpr auto minimised_delay = 250ms;
constexpr auto visible_delay = 33ms;
constexpr float scale_dead_band = 0.001f;
constexpr const char* restarting_text = "Restarting launcher...";

// One short lock; when the record cannot be read the last copy stands.
UpdateStatus take_status_snapshot(LauncherApp& app) {
    if (app.update_status) {
        if (auto copy = app.update_status->snapshot()) app.last_status = std::move(*copy);
    }
    return app.last_status;
}

// The restart after a launcher update; false when the process was ended (through the record's seam).
bool run_restart_countdown(LauncherApp& app, UpdateStatus& snapshot, gui::Frame& frame) {
    if (!snapshot.restart_required) return true;
    if (!app.restart_deadline) {
        app.restart_deadline = app.clock() + restart_delay;
        if (app.update_status) app.update_status->write([](UpdateStatus& s) { s.status_text = restarting_text; });
        snapshot.status_text = restarting_text;
        frame.request_frame_after(restart_step);
    }
    if (app.clock() >= *app.restart_deadline) {
        log_stderr("[LAUNCHER] Auto-applying launcher update");
        start_self_update(app.install_dir);
        app.end_process(0);
        return false;
    }
    return true;
}

void on_signed_in(LauncherApp& app, AuthEvent::SignedIn& event) {
    const std::size_t length = event.refresh_token ? event.refresh_token->size() : 0;
    log_stderr(std::string("[AUTH] Authenticated event — refresh_token present: ") +
               (event.refresh_token ? "true" : "false") + " (len=" + std::to_string(length) + ")");
    app.auth_state.value = AuthState::SignedIn{std::move(event.display_name)};
    app.access_token = std::move(event.access_token);
    if (!event.refresh_token)
        log_stderr("[AUTH] No refresh_token in response — reconnect won't work this session");
    else
        app.token_writer.save(std::move(*event.refresh_token), app.account.credential_service);
    app.modal.open = false;
    app.sign_in.password.clear();
    app.request_running = false;
}

void on_game_ticket(LauncherApp& app, const AuthEvent::GameTicket& event, gui::Frame& frame) {
    auto started = start_game_client(
        {app.install_dir, app.server, app.refresh_port, app.refresh_secret, app.client_running}, event.ticket,
        [&frame] { frame.minimize(); }, app.game_client);
    if (started) return;
    // Play again, once the player has read why.
    app.request_running = false;
    app.play_failure = std::move(started.error());
}

void on_registered(LauncherApp& app, AuthEvent::Registered& event) {
    app.registration.running = false;
    app.registration.password.clear();
    app.registration.password_repeat.clear();
    app.registration.field_errors.clear();
    app.registration.failure_message.reset();
    app.registration.result = RegistrationResult{std::move(event.email), std::move(event.message), event.verify_email};
}

void on_registration_failed(LauncherApp& app, AuthEvent::RegistrationFailed& event) {
    app.registration.running = false;
    app.registration.field_errors.clear();
    for (auto& [field, messages] : event.field_errors)
        app.registration.field_errors.emplace(field, std::move(messages));
    app.registration.failure_message = std::move(event.message);
    app.registration.offer_signup_page = event.offer_web_signup;
}

// Every waiting event, in the order sent.
void drain_account_events(LauncherApp& app, gui::Frame& frame) {
    while (auto event = app.auth_receiver.try_receive()) {
        if (auto* signed_in = std::get_if<AuthEvent::SignedIn>(&event->value)) {
            on_signed_in(app, *signed_in);
        } else if (auto* error = std::get_if<AuthEvent::Error>(&event->value)) {
            app.auth_state.value = AuthState::Failed{std::move(error->message)};
            app.request_running = false;
        } else if (auto* ticket = std::get_if<AuthEvent::GameTicket>(&event->value)) {
            on_game_ticket(app, *ticket, frame);
        } else if (auto* registered = std::get_if<AuthEvent::Registered>(&event->value)) {
            on_registered(app, *registered);
        } else if (auto* failed = std::get_if<AuthEvent::RegistrationFailed>(&event->value)) {
            on_registration_failed(app, *failed);
        }
    }
}

bool inside_any(const std::vector<gui::Rect>& rects, gui::Point p) {
    for (const gui::Rect& r : rects)
        if (r.contains(p)) return true;
    return false;
}

// The rectangles are still the previous frame's: a press on a widget is
// the widget's, a press anywhere else takes the window along.
void drag_window(LauncherApp& app, gui::Frame& frame) {
    const gui::FrameInput& input = frame.input();
    std::optional<gui::Point> pressed_at;
    bool released = false;
    for (const gui::PointerEvent& e : input.pointer_events) {
        if (e.kind == gui::PointerEvent::Kind::press && !pressed_at) pressed_at = e.at ? e.at : input.pointer;
        released |= e.kind == gui::PointerEvent::Kind::release;
    }
    if (input.pointer && pressed_at && !inside_any(app.interactive_rects, *pressed_at)) {
        app.drag.active = true;
        app.drag.origin = *pressed_at;
    }
    // On a slow frame the last movement and the release arrive together: the
    // window still follows the pointer to where it was let go.
    if (app.drag.active && input.pointer) {
        const gui::Point delta{input.pointer->x - app.drag.origin.x, input.pointer->y - app.drag.origin.y};
        if (std::hypot(delta.x, delta.y) > 0.0f)
            if (auto outer = frame.outer_rect())
                frame.set_outer_position({outer->min.x + delta.x, outer->min.y + delta.y});
    }
    if (released) app.drag.active = false;
}

void close_modal_on_escape(LauncherApp& app, const gui::FrameInput& input) {
    if (app.modal.open && !app.request_running && !app.registration.running && input.escape_pressed)
        app.modal.open = false;
}

// Only a real change of scale rebuilds the background.
void rebuild_background_for_scale(LauncherApp& app, gui::Frame& frame) {
    const float scale = frame.input().pixels_per_point;
    if (std::fabs(scale - app.background.pixels_per_point) < scale_dead_band) return;
    app.background.pixels_per_point = scale;
    const gui::RgbaImage image = ui::background_for_scale(app.background.image, scale);
    gui::Texture& bg = app.textures[ui::TextureId::bg];
    bg = frame.load_texture(image, {gui::TextureFilter::linear}, bg);
}

void request_next_frame(const LauncherApp& app, gui::Frame& frame) {
    if (app.client_running) return;
    if (app.drag.active)
        frame.request_frame_now();
    else if (frame.minimized())
        frame.request_frame_after(minimised_delay);
    else
        frame.request_frame_after(visible_delay);
}

}  // namespace

void update_frame(LauncherApp& app, gui::Frame& frame) {
    // The client runs: the launcher only waits for its watcher to end it.
    if (app.client_running) {
        frame.request_frame_after(client_idle_delay);
        return;
    }
    UpdateStatus snapshot = take_status_snapshot(app);
    if (!run_restart_countdown(app, snapshot, frame)) return;
    drain_account_events(app, frame);
    drag_window(app, frame);
    close_modal_on_escape(app, frame.input());
    const auto time = static_cast<float>(frame.input().time);
    // The screens list this frame's widgets afresh.
    app.interactive_rects.clear();
    rebuild_background_for_scale(app, frame);
    ui::begin_panel("main_screen");
    ui::draw_main_screen(app, snapshot, time, frame);
    ui::end_panel();
    request_next_frame(app, frame);
}

}  // namespace vaelmoor
