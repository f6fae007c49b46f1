#pragma once

#include <string_view>

#include "app/ui/widgets/widget_context.hpp"

namespace vaelmoor::ui {

// The x every link line is centred on.
inline constexpr float link_center_x = 640.0f;

// "<prefix><link>" in "centaur" 18, centred on the window at height `y`,
// the link underlined. Inert while `context` blocks input. True when the
// link was clicked.
bool centered_link(const WidgetContext& context, std::string_view id, float y, std::string_view prefix,
                   std::string_view link);

}  // namespace vaelmoor::ui
