#pragma once

// Where the sign-in / create-account modal puts everything, in window points.

#include <string_view>

#include "app/gui_app.hpp"
#include "app/ui/colour.hpp"

namespace vaelmoor::ui::modal_layout {

// The common frame.
inline constexpr gui::Rect dim_rect{{0.0f, 0.0f}, {1280.0f, 720.0f}};
inline constexpr Rgba dim_colour{0, 0, 0, 170};
inline constexpr gui::Rect panel_rect{{430.0f, 99.0f}, {850.0f, 622.0f}};
inline constexpr gui::Point title_at{640.0f, 126.0f};
inline constexpr float title_size = 20.0f;
inline constexpr Rgba title_colour{240, 222, 180, 255};
inline constexpr gui::Point subtitle_at{640.0f, 196.0f};
inline constexpr float subtitle_size = 20.0f;
inline constexpr gui::Rect close_rect{{784.0f, 166.0f}, {812.0f, 194.0f}};

// Shared colours.
inline constexpr Rgba accent_colour{125, 55, 30, 255};
inline constexpr Rgba body_colour{50, 36, 24, 255};
inline constexpr Rgba heading_colour{80, 40, 20, 255};
inline constexpr Rgba error_colour{165, 40, 35, 255};
inline constexpr Rgba spinner_colour{245, 230, 200, 255};
inline constexpr float spinner_size = 26.0f;
inline constexpr float message_wrap = 320.0f;

// The sign-in form.
inline constexpr gui::Rect login_email_rect{{480.0f, 226.0f}, {800.0f, 264.0f}};
inline constexpr gui::Rect login_password_rect{{480.0f, 278.0f}, {800.0f, 316.0f}};
inline constexpr gui::Rect signin_rect{{520.0f, 338.0f}, {760.0f, 390.0f}};
inline constexpr gui::Rect signin_spinner_rect{{627.0f, 351.0f}, {653.0f, 377.0f}};
inline constexpr float forgot_link_y = 407.0f;
inline constexpr gui::Point divider_left_from{500.0f, 432.0f};
inline constexpr gui::Point divider_left_to{620.0f, 432.0f};
inline constexpr gui::Point divider_right_from{660.0f, 432.0f};
inline constexpr gui::Point divider_right_to{780.0f, 432.0f};
inline constexpr Rgba divider_colour{125, 55, 30, 150};
inline constexpr gui::Point divider_text_at{640.0f, 431.0f};
inline constexpr float divider_text_size = 18.0f;
inline constexpr gui::Rect discord_rect{{480.0f, 450.0f}, {800.0f, 496.0f}};
inline constexpr gui::Rect discord_icon_rect{{520.0f, 463.0f}, {540.0f, 483.0f}};
inline constexpr Rgba discord_icon_tint{150, 235, 180, 255};
inline constexpr Rgba discord_icon_busy_tint{150, 150, 150, 255};
inline constexpr gui::Point discord_label_at{655.0f, 474.0f};
inline constexpr Rgba discord_label_colour{245, 230, 200, 255};
inline constexpr float discord_label_width = 214.0f;
inline constexpr float discord_label_largest = 14.0f;
inline constexpr float discord_label_smallest = 10.0f;
inline constexpr float discord_label_step = 0.5f;
inline constexpr gui::Point login_message_at{640.0f, 526.0f};
inline constexpr float login_message_size = 18.0f;
inline constexpr float create_link_y = 560.0f;

// The screen after an accepted registration.
inline constexpr gui::Point result_heading_at{640.0f, 232.0f};
inline constexpr float result_heading_size = 20.0f;
inline constexpr float result_body_size = 19.0f;
inline constexpr gui::Point result_sent_at{640.0f, 282.0f};
inline constexpr gui::Point result_email_at{640.0f, 310.0f};
inline constexpr float result_email_size = 15.0f;
inline constexpr gui::Point result_click_at{640.0f, 346.0f};
inline constexpr gui::Point result_then_at{640.0f, 370.0f};
inline constexpr float result_message_top = 300.0f;
inline constexpr gui::Rect result_signin_rect{{520.0f, 420.0f}, {760.0f, 468.0f}};

// The create-account form: row i spans (480, 212 + 56 i)-(800, 248 + 56 i).
inline constexpr float row_left = 480.0f;
inline constexpr float row_right = 800.0f;
inline constexpr float row_top = 212.0f;
inline constexpr float row_height = 36.0f;
inline constexpr float row_pitch = 56.0f;
inline constexpr float row_error_x = 484.0f;
inline constexpr float row_error_y = 257.0f;
inline constexpr float row_error_size = 16.0f;
inline constexpr gui::Point form_message_at{640.0f, 446.0f};
inline constexpr float form_message_size = 17.0f;
inline constexpr gui::Rect submit_rect{{520.0f, 466.0f}, {760.0f, 514.0f}};
inline constexpr gui::Rect submit_spinner_rect{{627.0f, 477.0f}, {653.0f, 503.0f}};
inline constexpr float signup_link_y = 534.0f;
inline constexpr float to_signin_link_y = 560.0f;

constexpr gui::Rect row_rect(int row) {
    const float top = row_top + row_pitch * static_cast<float>(row);
    return {{row_left, top}, {row_right, top + row_height}};
}
constexpr gui::Point row_error_at(int row) { return {row_error_x, row_error_y + row_pitch * static_cast<float>(row)}; }

}  // namespace vaelmoor::ui::modal_layout
