#include "app/ui/widgets/spinner.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/ui/painter.hpp"

namespace vaelmoor::ui {

void spinner(gui::Rect rect, float size, Rgba colour) {
    const float radius = std::min(size, std::min(rect.width(), rect.height())) * 0.5f;
    if (radius <= 1.0f) return;
    const gui::Point c = rect.center();
    const float time = static_cast<float>(ImGui::GetTime());
    constexpr float pi = std::numbers::pi_v<float>;
    // Turns once a second; the arc breathes between a quarter and most of a
    // circle.
    const float start = time * 2.0f * pi;
    const float sweep = pi * (0.9f + 0.6f * std::sin(time * 3.0f));
    const float stroke = std::max(1.5f, radius * 0.18f);
    ImDrawList& list = painter();
    list.PathClear();
    list.PathArcTo({c.x, c.y}, radius - stroke * 0.5f, start, start + sweep, 32);
    list.PathStroke(colour.packed(), 0, stroke);
}

}  // namespace vaelmoor::ui
