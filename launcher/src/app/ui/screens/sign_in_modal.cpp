#include "app/ui/screens/sign_in_modal.hpp"

#include <imgui.h>

#include <array>
#include <span>
#include <string>

#include "account/browser_sign_in.hpp"
#include "account/password_login.hpp"
#include "account/registration.hpp"
#include "app/launcher_app.hpp"
#include "app/ui/logo.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/panel.hpp"
#include "app/ui/screens/registration_form.hpp"
#include "app/ui/screens/sign_in_modal_layout.hpp"
#include "app/ui/widgets/centered_link.hpp"
#include "app/ui/widgets/image_button.hpp"
#include "app/ui/widgets/spinner.hpp"
#include "app/ui/widgets/text_field.hpp"
#include "core/jobs.hpp"
#include "platform/browser.hpp"

namespace vaelmoor::ui {
namespace {

namespace layout = modal_layout;

constexpr std::string_view recovery_path = "/if/flow/recovery/";
constexpr std::string_view enrollment_path = "/if/flow/enrollment/";
constexpr std::string_view provider_label = "Sign in with Discord";

constexpr std::array<std::string_view, 2> login_fields_order{login_email_field, login_password_field};

std::string registration_field(std::string_view key) {
    return std::string(registration_field_prefix) + std::string(key);
}

// The modal's own widgets take input over the screen below.
WidgetContext modal_widgets(LauncherApp& app) { return {app.textures, app.interactive_rects, false}; }

// Its links go inert while a sign-in or a registration runs.
WidgetContext link_widgets(LauncherApp& app) {
    return {app.textures, app.interactive_rects, app.request_running || app.registration.running};
}

bool enter_pressed() { return key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter); }

// Which of `fields` holds the keyboard focus, or -1.
int focused_field(std::span<const std::string_view> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (has_focus(fields[i])) return static_cast<int>(i);
    return -1;
}

// A failed sign-in's message goes when the player moves to another form.
void forget_failure(LauncherApp& app) {
    if (app.auth_state.failure()) app.auth_state.value = AuthState::SignedOut{};
}

// The identity provider's own page in the default browser. A browser that
// cannot be started leaves the player where they are.
void open_idp_page(const LauncherApp& app, std::string_view path) {
    std::string url = app.idp_base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += path;
    (void)platform::open_in_browser(url);
}

std::string* registration_buffer(LauncherApp& app, int row) {
    std::array<std::string*, 4> buffers{&app.registration.username, &app.registration.email, &app.registration.password,
                                        &app.registration.password_repeat};
    return buffers[static_cast<std::size_t>(row)];
}

// A form's main button: while its job runs, a spinner instead of the label,
// and no clicks.
bool job_button(LauncherApp& app, std::string_view id, gui::Rect rect, std::string_view label, bool busy,
                gui::Rect spinner_rect) {
    const auto shown = busy ? std::nullopt : std::optional<std::string_view>(label);
    const bool clicked = image_button(modal_widgets(app), id, rect, ButtonKind::button, shown, !busy);
    if (busy) spinner(spinner_rect, layout::spinner_size, layout::spinner_colour);
    return clicked;
}

// --- The common frame.

void dim_and_panel(LauncherApp& app) {
    fill_rect(layout::dim_rect, layout::dim_colour);
    paint_image(app.textures[TextureId::modal], layout::panel_rect, white);
    app.interactive_rects.push_back(layout::panel_rect);
}

void title(const LauncherApp& app) {
    paint_shadowed_text(layout::title_at, Anchor::center_center,
                        {FontFamily::trajan, layout::title_size, layout::title_colour},
                        app.modal.create_mode ? "Create Account" : "Sign In");
}

void subtitle(const LauncherApp& app) {
    if (app.modal.create_mode && app.registration.result) return;
    paint_text(layout::subtitle_at, Anchor::center_center,
               {FontFamily::centaur, layout::subtitle_size, layout::accent_colour},
               app.modal.create_mode ? "Join the Quenmark" : "Welcome back, adventurer");
}

void close_button(LauncherApp& app) {
    const bool enabled = !app.request_running && !app.registration.running;
    if (image_button(modal_widgets(app), "modal_close", layout::close_rect, ButtonKind::win_close, std::nullopt,
                     enabled))
        app.modal.open = false;
}

// --- The sign-in form.

void login_fields(LauncherApp& app) {
    if (app.modal.focus_requested) {
        // An e-mail already there (after a registration) is not what the
        // player types next; typing over it would put the password in view.
        request_focus(app.sign_in.email.empty() ? login_email_field : login_password_field);
        app.modal.focus_requested = false;
    }
    app.interactive_rects.push_back(layout::login_email_rect);
    app.interactive_rects.push_back(layout::login_password_rect);

    // Enter ends the text edit in the frame it is pressed, so the focus it
    // acts on is the one the frame began with.
    const int focused = focused_field(login_fields_order);
    const bool inert = app.request_running;
    text_field(login_email_field, layout::login_email_rect, app.sign_in.email, "Email", {.inert = inert});
    text_field(login_password_field, layout::login_password_rect, app.sign_in.password, "Password",
               {.password = true, .inert = inert});

    if (!enter_pressed() || app.request_running) return;
    if (focused == 0)
        request_focus(login_password_field);
    else if (focused == 1)
        start_auth_request_thread(app);
}

void sign_in_button(LauncherApp& app) {
    if (job_button(app, "modal_signin", layout::signin_rect, "Sign In", app.request_running,
                   layout::signin_spinner_rect))
        start_auth_request_thread(app);
}

void forgot_link(LauncherApp& app) {
    if (centered_link(link_widgets(app), "modal_forgot_link", layout::forgot_link_y, "", "Forgot your password?"))
        open_idp_page(app, recovery_path);
}

void divider() {
    paint_line(layout::divider_left_from, layout::divider_left_to, layout::divider_colour, 1.0f);
    paint_line(layout::divider_right_from, layout::divider_right_to, layout::divider_colour, 1.0f);
    paint_text(layout::divider_text_at, Anchor::center_center,
               {FontFamily::centaur, layout::divider_text_size, layout::accent_colour}, "or");
}

void start_browser_sign_in(LauncherApp& app) {
    if (app.request_running) return;
    app.request_running = true;
    app.auth_state.value = AuthState::Working{};
    BrowserSignInOptions options;
    options.authorize_endpoint = app.authorize_endpoint;
    spawn_job(
        [sender = app.auth_sender, options, account = app.account] { browser_sign_in(sender, options, account); });
}

void provider_button(LauncherApp& app) {
    const bool busy = app.request_running;
    const bool clicked = image_button(modal_widgets(app), "modal_discord", layout::discord_rect, ButtonKind::button,
                                      std::nullopt, !busy);
    paint_image_bytes(discord_logo_uri, discord_logo_white_bytes(), layout::discord_icon_rect,
                      busy ? layout::discord_icon_busy_tint : layout::discord_icon_tint);
    const float size = provider_label_size(provider_label, layout::discord_label_width);
    paint_shadowed_text(layout::discord_label_at, Anchor::center_center,
                        {FontFamily::trajan, size, layout::discord_label_colour}, provider_label);
    if (clicked) start_browser_sign_in(app);
}

void login_failure(const LauncherApp& app) {
    const std::string* message = app.auth_state.failure();
    if (!message) return;
    paint_wrapped_text(layout::login_message_at, layout::message_wrap,
                       {FontFamily::centaur, layout::login_message_size, layout::error_colour}, *message);
}

void create_link(LauncherApp& app) {
    if (!centered_link(link_widgets(app), "modal_create_link", layout::create_link_y, "Need an account?  ",
                       "Create one"))
        return;
    app.modal.open = true;
    app.modal.create_mode = true;
    app.modal.focus_requested = true;
    forget_failure(app);
    if (!app.registration.running) app.registration.result.reset();
}

void sign_in_form(LauncherApp& app) {
    login_fields(app);
    sign_in_button(app);
    forgot_link(app);
    divider();
    provider_button(app);
    login_failure(app);
    create_link(app);
}

// --- The screen after an accepted registration.

void centred(gui::Point at, FontFamily family, float size, Rgba colour, std::string_view text) {
    paint_text(at, Anchor::center_center, {family, size, colour}, text);
}

void confirmation_texts(const RegistrationResult& result) {
    centred(layout::result_heading_at, FontFamily::trajan, layout::result_heading_size, layout::heading_colour,
            "Check your email");
    centred(layout::result_sent_at, FontFamily::centaur, layout::result_body_size, layout::body_colour,
            "We sent a confirmation link to");
    centred(layout::result_email_at, FontFamily::trajan, layout::result_email_size, layout::accent_colour,
            result.email);
    centred(layout::result_click_at, FontFamily::centaur, layout::result_body_size, layout::body_colour,
            "Click it to activate your account,");
    centred(layout::result_then_at, FontFamily::centaur, layout::result_body_size, layout::body_colour,
            "then sign in to play.");
}

void ready_texts(const RegistrationResult& result) {
    centred(layout::result_heading_at, FontFamily::trajan, layout::result_heading_size, layout::heading_colour,
            "Your account is ready");
    const TextStyle style{FontFamily::centaur, layout::result_body_size, layout::body_colour};
    const gui::Point size = measure_text(style.family, style.size, result.message, layout::message_wrap);
    paint_text_at({layout::title_at.x - size.x * 0.5f, layout::result_message_top}, layout::message_wrap, style,
                  result.message);
}

void result_sign_in_button(LauncherApp& app) {
    if (!image_button(modal_widgets(app), "modal_reg_to_signin", layout::result_signin_rect, ButtonKind::button,
                      "Sign In", true))
        return;
    app.sign_in.email = app.registration.result->email;
    app.sign_in.password.clear();
    app.modal.open = true;
    app.modal.create_mode = false;
    app.modal.focus_requested = true;
    forget_failure(app);
}

void registration_result(LauncherApp& app) {
    if (app.registration.result->verify_email)
        confirmation_texts(*app.registration.result);
    else
        ready_texts(*app.registration.result);
    result_sign_in_button(app);
}

// --- The create-account form.

bool in_error(const LauncherApp& app, std::string_view key) {
    const auto it = app.registration.field_errors.find(std::string(key));
    return it != app.registration.field_errors.end() && !it->second.empty();
}

void submit_registration(LauncherApp& app);

void registration_fields(LauncherApp& app) {
    if (app.modal.focus_requested) {
        request_focus(registration_field(registration_rows[0].key));
        app.modal.focus_requested = false;
    }
    std::array<std::string, registration_rows.size()> ids;
    std::array<std::string_view, registration_rows.size()> fields;
    for (std::size_t row = 0; row < ids.size(); ++row) {
        ids[row] = registration_field(registration_rows[row].key);
        fields[row] = ids[row];
    }
    const int focused_row = focused_field(fields);

    for (int row = 0; row < static_cast<int>(registration_rows.size()); ++row) {
        const RegistrationRow& info = registration_rows[static_cast<std::size_t>(row)];
        const gui::Rect rect = layout::row_rect(row);
        app.interactive_rects.push_back(rect);
        const FieldResponse response = text_field(
            fields[static_cast<std::size_t>(row)], rect, *registration_buffer(app, row), info.hint,
            {.password = info.password, .inert = app.registration.running, .error = in_error(app, info.key)});
        // An edited field has had its say.
        if (response.changed) app.registration.field_errors.erase(std::string(info.key));
        if (in_error(app, info.key))
            paint_text(layout::row_error_at(row), Anchor::left_center,
                       {FontFamily::centaur, layout::row_error_size, layout::error_colour},
                       app.registration.field_errors.at(std::string(info.key)).front());
    }

    if (focused_row < 0 || !enter_pressed()) return;
    if (focused_row + 1 < static_cast<int>(fields.size()))
        request_focus(fields[static_cast<std::size_t>(focused_row + 1)]);
    else
        submit_registration(app);
}

void registration_message(const LauncherApp& app) {
    const std::string message = form_message(app.registration.field_errors, app.registration.failure_message);
    if (message.empty()) return;
    paint_wrapped_text(layout::form_message_at, layout::message_wrap,
                       {FontFamily::centaur, layout::form_message_size, layout::error_colour}, message);
}

void submit_button(LauncherApp& app) {
    if (job_button(app, "modal_reg_submit", layout::submit_rect, "Create Account", app.registration.running,
                   layout::submit_spinner_rect))
        submit_registration(app);
}

void submit_registration(LauncherApp& app) {
    if (app.registration.running) return;
    app.registration.field_errors.clear();
    app.registration.failure_message.reset();
    app.registration.offer_signup_page = false;
    app.registration.field_errors =
        validate_registration({app.registration.username, app.registration.email, app.registration.password,
                               app.registration.password_repeat});
    if (!app.registration.field_errors.empty()) return;
    app.registration.running = true;
    spawn_job([sender = app.auth_sender, username = trimmed(app.registration.username),
               email = trimmed(app.registration.email), password = app.registration.password,
               repeat = app.registration.password_repeat, api_base = app.account.api_base] {
        register_account(sender, username, email, password, repeat, api_base);
    });
}

void signup_page_link(LauncherApp& app) {
    if (!app.registration.offer_signup_page) return;
    if (centered_link(link_widgets(app), "modal_reg_web", layout::signup_link_y, "", "Open the sign-up page instead"))
        open_idp_page(app, enrollment_path);
}

void to_sign_in_link(LauncherApp& app) {
    if (!centered_link(link_widgets(app), "modal_reg_to_signin_link", layout::to_signin_link_y,
                       "Already have an account?  ", "Sign in"))
        return;
    app.modal.create_mode = false;
    app.modal.focus_requested = true;
    forget_failure(app);
}

void create_account_form(LauncherApp& app) {
    registration_fields(app);
    registration_message(app);
    submit_button(app);
    signup_page_link(app);
    to_sign_in_link(app);
}

}  // namespace

float provider_label_size(std::string_view label, float width) {
    return fit_font_size(FontFamily::trajan, label, width, layout::discord_label_largest,
                         layout::discord_label_smallest, layout::discord_label_step);
}

void start_auth_request_thread(LauncherApp& app) {
    if (app.request_running) return;
    if (app.sign_in.email.empty() || app.sign_in.password.empty()) {
        app.auth_state.value = AuthState::Failed{"Enter an email and password"};
        return;
    }
    app.request_running = true;
    app.auth_state.value = AuthState::Working{};
    spawn_job([sender = app.auth_sender, email = app.sign_in.email, password = app.sign_in.password,
               account = app.account] { password_login(sender, email, password, account); });
}

void sign_in_modal(LauncherApp& app) {
    begin_panel("modal", true);
    dim_and_panel(app);
    title(app);
    subtitle(app);
    close_button(app);
    if (!app.modal.create_mode)
        sign_in_form(app);
    else if (app.registration.result)
        registration_result(app);
    else
        create_account_form(app);
    end_panel();
}

}  // namespace vaelmoor::ui
