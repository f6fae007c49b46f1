#pragma once

// Where everything of the main screen stands, in points on the 1280 × 720
// canvas, origin at the top-left corner.

#include "account/game_server.hpp"
#include "app/gui_app.hpp"
#include "app/ui/colour.hpp"

namespace vaelmoor::ui::main_layout {

inline constexpr gui::Rect screen{{0.0f, 0.0f}, {1280.0f, 720.0f}};

// Header plates: drawn this tall, their width from the texture's aspect.
inline constexpr float plate_height = 42.0f;
inline constexpr float heading_size = 19.0f;
// The heading's centre sits a point below the plate's middle, where the
// plate's engraved band is.
struct Plate {
    const char* heading;
    float centre_x;
    float top;
    float text_y;
};
inline constexpr Plate news_plate{"News", 430.0f, 136.0f, 158.0f};
inline constexpr Plate account_plate{"Account", 1055.0f, 136.0f, 158.0f};
inline constexpr Plate server_plate{"Server", 1055.0f, 377.0f, 399.0f};

// The news panel and its scroll area.
inline constexpr gui::Rect news_panel{{22.0f, 122.0f}, {838.0f, 598.0f}};
inline constexpr gui::Rect news_area{{48.0f, 188.0f}, {790.0f, 582.0f}};
inline constexpr float news_heading_size = 17.0f;
inline constexpr float news_body_size = 18.0f;
// Space above a heading and below it (to its rule), and a divider's height.
inline constexpr float news_heading_gap = 8.0f;
inline constexpr float news_divider_height = 18.0f;
inline constexpr gui::Rect news_up{{798.0f, 149.0f}, {822.0f, 171.0f}};
inline constexpr gui::Rect news_down{{798.0f, 550.0f}, {822.0f, 572.0f}};
inline constexpr gui::Rect thumb_track{{800.0f, 174.0f}, {820.0f, 547.0f}};
inline constexpr float thumb_left = 802.0f;
inline constexpr float thumb_right = 818.0f;
inline constexpr float thumb_min_length = 40.0f;
inline constexpr float scroll_click_step = 48.0f;
inline constexpr float scroll_hold_delay = 0.3f;    // seconds before a held button repeats
inline constexpr float scroll_hold_speed = 420.0f;  // points per second
inline constexpr float scroll_max_frame_time = 0.1f;

// The account column.
inline constexpr float account_text_size = 18.0f;
inline constexpr float display_name_size = 14.0f;
inline constexpr gui::Point signed_in_as_at{1135.0f, 222.0f};
inline constexpr gui::Point display_name_at{1135.0f, 250.0f};
inline constexpr gui::Rect sign_out{{1030.0f, 278.0f}, {1240.0f, 325.0f}};
inline constexpr gui::Point not_signed_in_at{941.0f, 342.0f};
inline constexpr gui::Rect sign_in{{1030.0f, 209.0f}, {1240.0f, 256.0f}};
inline constexpr gui::Rect create_account{{1030.0f, 274.0f}, {1240.0f, 321.0f}};
// The emblem beside the account texts: grey until the player signs in.
inline constexpr gui::Rect emblem_signed_out{{892.0f, 210.0f}, {990.0f, 308.0f}};
inline constexpr gui::Rect emblem_signed_in{{886.0f, 200.0f}, {984.0f, 298.0f}};

// The server entries.
struct ServerEntry {
    const char* id;
    const char* label;
    gui::Rect rect;
    GameServer value;
};
inline constexpr ServerEntry server_entries[] = {
    {"server_global", "Global", {{878.0f, 434.0f}, {1052.0f, 474.0f}}, GameServer::global},
    {"server_test", "Test", {{1070.0f, 434.0f}, {1244.0f, 474.0f}}, GameServer::test},
};
inline constexpr float server_label_size = 14.0f;
// The selected face overhangs its entry by this much on each side.
inline constexpr float selected_margin_x = 5.0f;
inline constexpr float selected_margin_y = 6.5f;
inline constexpr float sweep_period = 2.8f;  // seconds
inline constexpr float sweep_width = 0.35f;  // of the entry's width

inline constexpr gui::Rect play{{882.0f, 496.0f}, {1232.0f, 578.0f}};

// The status line and the progress bar above it.
inline constexpr gui::Point status_at{640.0f, 678.0f};
inline constexpr float status_size = 15.0f;
inline constexpr gui::Rect progress_fill{{160.0f, 631.0f}, {1120.0f, 652.0f}};
inline constexpr float progress_tile_width = 432.0f;  // the fill texture repeats every this many points
inline constexpr float halo_width = 52.0f;
inline constexpr float halo_left_of_edge = 4.0f;
inline constexpr float halo_top = 618.0f;
inline constexpr float halo_bottom = 665.0f;

inline constexpr gui::Rect win_min{{1188.0f, 12.0f}, {1220.0f, 44.0f}};
inline constexpr gui::Rect win_close{{1228.0f, 12.0f}, {1260.0f, 44.0f}};

// Colours.
inline constexpr Rgba heading_colour{240, 222, 180, 255};
inline constexpr Rgba account_text_colour{125, 55, 30, 255};
inline constexpr Rgba name_colour{80, 40, 20, 255};
inline constexpr Rgba server_label_colour{255, 247, 222, 255};
inline constexpr Rgba status_colour{245, 230, 200, 255};
inline constexpr Rgba status_error_colour{255, 150, 130, 255};

}  // namespace vaelmoor::ui::main_layout
