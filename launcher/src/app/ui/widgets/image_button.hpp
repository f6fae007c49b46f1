#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/gui_app.hpp"
#include "app/ui/colour.hpp"
#include "app/ui/textures.hpp"
#include "app/ui/widgets/widget_context.hpp"

namespace vaelmoor::ui {

// Which textures and glow a textured button wears.
enum class ButtonKind : std::uint8_t {
    button = 0,
    play = 1,
    win_min = 2,
    win_close = 3,
    scroll_up = 4,
    scroll_down = 5
};

struct ButtonLook {
    TextureId normal;
    TextureId hover;
    TextureId disabled;  // replaces both while the button is disabled
    TextureId glow;
    bool round_glow;  // a square around the centre instead of a grown rectangle
    Rgba glow_colour;
};
ButtonLook button_look(ButtonKind kind);

// How long the hover value takes from 0 to 1 and back.
inline constexpr float hover_fade_seconds = 0.16f;

// A textured button in the current window at `rect` (window points), with a
// hover glow, a fading hover image, a pressed look and an optional shadowed
// label. Takes no input while `context` blocks it; paints its disabled look
// only when not `enabled`. True when it was clicked this frame with the
// primary button.
bool image_button(const WidgetContext& context, std::string_view id, gui::Rect rect, ButtonKind kind,
                  std::optional<std::string_view> label, bool enabled);

// The hover value under `id`, moved towards `target` by this frame's time
// over `hover_fade_seconds`. Other hover fades (the news thumb) share it.
float animate_hover(std::string_view id, bool target);

}  // namespace vaelmoor::ui
