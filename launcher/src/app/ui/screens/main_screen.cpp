/*
 * Draws the main screen from the app state and the update status, and applies clicks directly to
 * that state. Each image_button call both draws a button and reports its click, so drawing and
 * handling input are one pass, and later steps of a frame see what earlier ones changed. The Play
 * request runs as a job that is given a sender, while `request_running` blocks a second start.
 * Failures, the running request and update progress share one status line.
 */
#include "app/ui/screens/main_screen.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "account/game_ticket.hpp"
#include "app/launcher_app.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/screens/main_screen_layout.hpp"
#include "app/ui/screens/news_panel.hpp"
#include "app/ui/screens/sign_in_modal.hpp"
#include "app/ui/widgets/image_button.hpp"
#include "core/jobs.hpp"
#include "update/self_update.hpp"

namespace vaelmoor::ui {
namespace {

namespace L = main_layout;

constexpr Rgba jade{120, 255, 170, 255};
constexpr Rgba gold{255, 205, 110, 255};

// A premultiplied tint of `colour` at `intensity` (0..1).
Rgba glow(Rgba colour, float intensity) {
    // Alpha is scaled together with the colour, as a premultiplied tint requires; at intensity 0
    // the result is fully transparent and paint_image skips it.
    const float v = std::clamp(intensity, 0.0f, 1.0f);
    return {round_byte(colour.r * v), round_byte(colour.g * v), round_byte(colour.b * v), round_byte(255.0f * v)};
}

gui::Rect grown(gui::Rect r, float dx, float dy) {
    return {{r.min.x - dx, r.min.y - dy}, {r.max.x + dx, r.max.y + dy}};
}

void paint_background(const LauncherApp& app) { paint_image(app.textures[TextureId::bg], L::screen, white); }

void paint_header_plates(const LauncherApp& app) {
    const gui::Texture& plate = app.textures[TextureId::header_plate];
    for (const L::Plate& p : {L::news_plate, L::account_plate, L::server_plate}) {
        const gui::Rect rect = header_plate_rect(p.centre_x, p.top, plate.width, plate.height);
        paint_image(plate, rect, white);
        paint_shadowed_text({p.centre_x, p.text_y}, Anchor::center_center,
                            {FontFamily::trajan, L::heading_size, L::heading_colour}, p.heading);
    }
}

void paint_emblem(const LauncherApp& app, bool signed_in) {
    const gui::Rect emblem = L::emblem_signed_out;
    if (signed_in) {
        // The ring goes first so that the dragon covers its middle; it reaches 18 points past the
        // emblem on each side.
        paint_image(app.textures[TextureId::glow_ring], grown(emblem, 18.0f, 18.0f), glow(gold, 0.35f));
        paint_image(app.textures[TextureId::dragon], emblem, white);
    } else {
        paint_image(app.textures[TextureId::dragon_grey], emblem, Rgba{255, 255, 255, 255});
    }
}

void draw_signed_in(LauncherApp& app, const std::string& name) {
    paint_emblem(app, true);
    paint_text(L::signed_in_as_at, Anchor::center_center,
               {FontFamily::centaur, L::account_text_size, L::account_text_colour}, "Signed in as");
    paint_text(L::display_name_at, Anchor::center_center, {FontFamily::trajan, L::display_name_size, L::name_colour},
               name);
    if (image_button(main_screen_widgets(app), "sign_out", L::sign_out, ButtonKind::button, "Sign Out", true)) {
        app.token_writer.clear(app.account.credential_service);
        // `name` was obtained from app.auth_state, so it must not be read once the state is
        // replaced.
        app.auth_state.value = AuthState::SignedOut{};
        app.access_token.reset();
    }
}

void open_modal(LauncherApp& app, bool create_mode) {
    app.modal.open = true;
    app.modal.create_mode = create_mode;
    app.modal.focus_requested = true;
    // Drops an earlier sign-in failure, which would otherwise return to the status line when the
    // modal closes. Other states are left alone.
    if (app.auth_state.failure()) app.auth_state.value = AuthState::SignedOut{};
}

void draw_signed_out(LauncherApp& app) {
    paint_emblem(app, false);
    paint_text(L::not_signed_in_at, Anchor::center_center,
               {FontFamily::centaur, L::account_text_size, L::account_text_colour}, "Not signed in");
    if (image_button(main_screen_widgets(app), "sign_in", L::sign_in, ButtonKind::button, "Sign In", true))
        open_modal(app, false);
    if (image_button(main_screen_widgets(app), "create_account", L::create_account, ButtonKind::button,
                     "Create Account", true))
        open_modal(app, true);
}

void paint_selected_server(LauncherApp& app, const L::ServerEntry& entry, float time) {
    const gui::Rect face = grown(entry.rect, L::selected_margin_x, L::selected_margin_y);
    paint_image(app.textures[TextureId::button_selected], face, white);
    // The band of light, kept on the entry's face.
    const float width = entry.rect.width();
    // The phase is a fraction of the entry's width: 0.5 puts the band in the middle, while values
    // below 0 or above 1 put its centre outside, where the clip rectangle cuts it.
    const float centre = entry.rect.min.x + sweep_phase(time) * width;
    const float half = L::sweep_width * width * 0.5f;
    ImGui::PushClipRect({entry.rect.min.x + 2.0f, entry.rect.min.y + 1.0f},
                        {entry.rect.max.x - 2.0f, entry.rect.max.y - 1.0f}, true);
    paint_image(app.textures[TextureId::glow_soft],
                {{centre - half, entry.rect.min.y}, {centre + half, entry.rect.max.y}}, linear_white(70));
    ImGui::PopClipRect();
    paint_shadowed_text(entry.rect.center(), Anchor::center_center,
                        {FontFamily::trajan, L::server_label_size, L::server_label_colour}, entry.label);
    // The selected entry is painted without image_button, so its rectangle is added to the list by
    // hand.
    app.interactive_rects.push_back(entry.rect);
}

void draw_server_choice(LauncherApp& app, float time) {
    for (const L::ServerEntry& entry : L::server_entries) {
        // A click changes app.server in mid-loop: entries before the clicked one were compared
        // with the old value, those after it are compared with the new one.
        if (entry.value == app.server)
            paint_selected_server(app, entry, time);
        else if (image_button(main_screen_widgets(app), entry.id, entry.rect, ButtonKind::button, entry.label, true))
            app.server = entry.value;
    }
}

void draw_play(LauncherApp& app, const UpdateStatus& status) {
    const bool enabled = app.auth_state.display_name() && !app.request_running && status.finished;
    // The button call stands first in the condition so that the button is drawn even when there is
    // no access token; the token is then checked before it is dereferenced below.
    if (!image_button(main_screen_widgets(app), "play", L::play, ButtonKind::play, std::nullopt, enabled) ||
        !app.access_token)
        return;
    // Set before the job starts, so that the button is already disabled when the next frame is
    // drawn.
    app.request_running = true;
    app.play_failure.reset();
    // The captures are the job's own values and not a reference to `app`, whose token can be reset
    // by signing out while the request runs.
    spawn_job([token = *app.access_token, sender = app.auth_sender, api_base = app.account.api_base] {
        request_game_ticket_task(token, sender, api_base);
    });
}

void draw_status(const LauncherApp& app, const UpdateStatus& status, float time) {
    const float fraction = std::clamp(status.progress, 0.0f, 1.0f);
    const float edge = L::progress_fill.min.x + fraction * L::progress_fill.width();
    if (edge > L::progress_fill.min.x) {
        // The texture's u coordinate grows with the bar, so the pattern repeats at a fixed size
        // instead of stretching: a fill 3.5 tiles wide runs from 0 to 3.5.
        const float repeats = (edge - L::progress_fill.min.x) / L::progress_tile_width;
        paint_image(app.textures[TextureId::progress_jade], {L::progress_fill.min, {edge, L::progress_fill.max.y}},
                    white, {0.0f, 0.0f}, {repeats, 1.0f});
    }
    // The halo follows the moving edge and disappears once progress is practically complete. Its
    // pulse swings between 0.25 and 0.85, within the range glow accepts.
    if (status.progress < 0.999f) {
        const float centre = edge - L::halo_left_of_edge;
        const float pulse = 0.55f + 0.3f * std::sin(5.0f * time);
        paint_image(app.textures[TextureId::glow_round],
                    {{centre - L::halo_width * 0.5f, L::halo_top}, {centre + L::halo_width * 0.5f, L::halo_bottom}},
                    glow(jade, pulse));
    }

    static const std::string starting_game(starting_game_text);
    // Order of precedence: a sign-in failure, then the running request, then a failed Play, then
    // the update's own text. With the modal open the first three are held back, so the line shows
    // just the update text.
    const std::string* failure = app.modal.open ? nullptr : app.auth_state.failure();
    const bool starting = !app.modal.open && app.request_running;
    if (!failure && !starting && !app.modal.open && app.play_failure) failure = &*app.play_failure;
    const std::string& text = failure ? *failure : starting ? starting_game : status.status_text;
    const Rgba colour = failure ? L::status_error_colour : L::status_colour;
    paint_shadowed_text(L::status_at, Anchor::center_center, {FontFamily::ui_bold, L::status_size, colour}, text);
}

void draw_window_buttons(LauncherApp& app, const UpdateStatus& status, gui::Frame& frame) {
    if (image_button(main_screen_widgets(app), "win_min", L::win_min, ButtonKind::win_min, std::nullopt, true))
        frame.minimize();
    if (image_button(main_screen_widgets(app), "win_close", L::win_close, ButtonKind::win_close, std::nullopt, true)) {
        // The self-update is started before the frame is told to close, and only when the update
        // asked for a restart.
        if (status.restart_required) start_self_update(app.install_dir);
        frame.close();
    }
}

}  // namespace

WidgetContext main_screen_widgets(LauncherApp& app) { return {app.textures, app.interactive_rects, app.modal.open}; }

gui::Rect header_plate_rect(float centre_x, float top, std::uint32_t texture_width, std::uint32_t texture_height) {
    // Keeps the texture's proportions at the fixed plate height: a 400 × 100 texture gives a plate
    // four times as wide as it is high. A texture of height 0 gives zero width instead of a
    // division by zero.
    const float width = texture_height > 0
                            ? static_cast<float>(texture_width) * L::plate_height / static_cast<float>(texture_height)
                            : 0.0f;
    return {{centre_x - width * 0.5f, top}, {centre_x + width * 0.5f, top + L::plate_height}};
}

// One period runs from -0.3 through 0.5 at half time to just under 1.3, so the band enters from
// beyond the left edge and leaves past the right one before it starts over.
float sweep_phase(float time) { return std::fmod(time, L::sweep_period) / L::sweep_period * 1.6f - 0.3f; }

void draw_main_screen(LauncherApp& app, const UpdateStatus& status, float time, gui::Frame& frame) {
    paint_background(app);
    paint_header_plates(app);
    draw_news_panel(app, status.news_lines);
    if (const std::string* name = app.auth_state.display_name())
        draw_signed_in(app, *name);
    else
        draw_signed_out(app);
    draw_server_choice(app, time);
    draw_play(app, status);
    draw_status(app, status, time);
    draw_window_buttons(app, status, frame);
    // Checked after the buttons, so a click on Sign In or Create Account brings the modal up in
    // the same frame.
    if (app.modal.open) sign_in_modal(app);
}

}  // namespace vaelmoor::ui
