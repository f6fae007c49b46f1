#include "app/ui/screens/news_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/launcher_app.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/screens/main_screen.hpp"
#include "app/ui/screens/main_screen_layout.hpp"
#include "app/ui/widgets/image_button.hpp"

namespace vaelmoor::ui {
namespace {

namespace L = main_layout;

constexpr Rgba rule_colour{120, 72, 34, 150};
constexpr Rgba rule_gem_colour{150, 96, 44, 220};
constexpr float track_length = L::thumb_track.max.y - L::thumb_track.min.y;  // 373

std::string_view trim_heading(std::string_view line) {
    while (!line.empty() && line.front() == '=') line.remove_prefix(1);
    while (!line.empty() && line.back() == '=') line.remove_suffix(1);
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    while (!line.empty() && space(line.back())) line.remove_suffix(1);
    return line;
}

void paint_gem(gui::Point c, float r, Rgba colour) {
    painter().AddQuadFilled({c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}, colour.packed());
}

// Reserves `height` points of the area's layout and returns its top-left
// corner on the screen.
gui::Point reserve(float height) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({ImGui::GetContentRegionAvail().x, height});
    return {at.x, at.y};
}

void draw_heading(std::string_view text, float width, bool first) {
    if (!first) reserve(L::news_heading_gap);
    const TextStyle style{FontFamily::trajan, L::news_heading_size, L::name_colour};
    const gui::Point size = measure_text(style.family, style.size, text);
    const gui::Point at = reserve(size.y + L::news_heading_gap);
    const gui::Rect drawn = paint_text_at(at, 0.0f, style, text);
    // The rule runs from the heading to the area's right edge, a gem at its end.
    const float middle = std::round((drawn.min.y + drawn.max.y) * 0.5f) + 0.5f;
    const float from = text.empty() ? at.x : drawn.max.x + 12.0f;
    const float to = at.x + width - 10.0f;
    if (to > from) {
        paint_line({from, middle}, {to, middle}, rule_colour, 1.0f);
        paint_gem({to + 4.0f, middle}, 3.5f, rule_gem_colour);
    }
}

void draw_divider(float width) {
    const gui::Point at = reserve(L::news_divider_height);
    const float middle = at.y + L::news_divider_height * 0.5f + 0.5f;
    const float centre = at.x + width * 0.5f;
    paint_line({at.x + 40.0f, middle}, {centre - 10.0f, middle}, rule_colour, 1.0f);
    paint_line({centre + 10.0f, middle}, {at.x + width - 40.0f, middle}, rule_colour, 1.0f);
    paint_gem({centre, middle}, 4.0f, rule_gem_colour);
}

// Lines that announce a list ("Recent Updates:") take the hand-lettered face.
FontFamily body_family(std::string_view line) {
    return !line.empty() && line.back() == ':' ? FontFamily::tribal : FontFamily::centaur;
}

void draw_body(std::string_view text, float width) {
    const TextStyle style{body_family(text), L::news_body_size, L::name_colour};
    const std::string_view measured = text.empty() ? std::string_view("Ag") : text;
    const gui::Point size = measure_text(style.family, style.size, measured, width);
    const gui::Point at = reserve(size.y);
    if (!text.empty()) paint_text_at(at, width, style, text);
}

// Inside the scroll area; returns the content's height.
float draw_news_lines(const std::vector<std::string>& lines, float width) {
    bool first = true;
    for (const std::string& line : lines) {
        const std::string_view text = line;
        if (text.starts_with("==="))
            draw_heading(trim_heading(text), width, first);
        else if (text.starts_with("---"))
            draw_divider(width);
        else
            draw_body(text, width);
        first = false;
    }
    return ImGui::GetCursorPosY();
}

// The scroll area with the lines; returns the offset it shows.
float draw_scroll_area(LauncherApp& app, const std::vector<std::string>& lines) {
    if (app.news.request) {
        ImGui::SetNextWindowScroll({0.0f, *app.news.request});
        app.news.request.reset();
    } else if (app.news.thumb_dragging || app.modal.open) {
        // Under the modal the area holds still, even on the frame the modal
        // opens, when the toolkit still routes the wheel to it.
        ImGui::SetNextWindowScroll({0.0f, app.news.offset});
    }
    ImGui::SetCursorScreenPos({L::news_area.min.x, L::news_area.min.y});
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav;
    if (app.modal.open) flags |= ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoScrollWithMouse;
    // No spacing between items: the lines space themselves, and the content's
    // height is then the toolkit's own, so both agree on the largest offset.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    ImGui::BeginChild("news", {L::news_area.width(), L::news_area.height()}, false, flags);
    const float offset = ImGui::GetScrollY();
    // Room on the right so that no line touches the thumb's groove.
    app.news.content_height = draw_news_lines(lines, L::news_area.width() - 8.0f);
    app.news.view_height = L::news_area.height();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    return offset;
}

// A held scroll button keeps scrolling after a short wait.
float held_scroll(std::string_view id, bool held) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID((std::string(id) + "#held").c_str());
    if (!held) {
        storage->SetFloat(key, 0.0f);
        return 0.0f;
    }
    const float dt = std::min(ImGui::GetIO().DeltaTime, L::scroll_max_frame_time);
    const float held_for = storage->GetFloat(key, 0.0f) + dt;
    storage->SetFloat(key, held_for);
    return held_for > L::scroll_hold_delay ? L::scroll_hold_speed * dt : 0.0f;
}

// The two scroll buttons: the change they make to the offset.
float scroll_buttons(LauncherApp& app) {
    float change = 0.0f;
    if (image_button(main_screen_widgets(app), "news_up", L::news_up, ButtonKind::scroll_up, std::nullopt, true))
        change -= L::scroll_click_step;
    change -= held_scroll("news_up", ImGui::IsItemActive());
    if (image_button(main_screen_widgets(app), "news_down", L::news_down, ButtonKind::scroll_down, std::nullopt, true))
        change += L::scroll_click_step;
    change += held_scroll("news_down", ImGui::IsItemActive());
    return change;
}

// The thumb; a drag gives the offset under the pointer.
std::optional<float> scroll_thumb(LauncherApp& app, float offset, float largest) {
    const float length = news_thumb_length(app.news.content_height, app.news.view_height);
    const float travel = track_length - length;
    const float top = L::thumb_track.min.y + (largest > 0.0f ? offset / largest : 0.0f) * travel;
    const gui::Rect thumb{{L::thumb_left, top}, {L::thumb_right, top + length}};

    const ImGuiID id = ImGui::GetID("news_thumb");
    const ImRect bounds({thumb.min.x, thumb.min.y}, {thumb.max.x, thumb.max.y});
    ImGui::ItemAdd(bounds, id);
    bool hovered = false, held = false;
    std::optional<float> dragged;
    if (!app.modal.open) {
        const bool pressed = ImGui::ButtonBehavior(bounds, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
        const float pointer_y = ImGui::GetIO().MousePos.y;
        if (pressed) app.news.thumb_grab_offset = pointer_y - top;
        if (held) {
            const float new_top =
                std::clamp(pointer_y - app.news.thumb_grab_offset, L::thumb_track.min.y, L::thumb_track.min.y + travel);
            if (travel > 0.0f) dragged = (new_top - L::thumb_track.min.y) / travel * largest;
        }
    }
    app.news.thumb_dragging = held;

    const float hover = animate_hover("news_thumb", !app.modal.open && (hovered || held));
    paint_image(app.textures[TextureId::scroll_thumb], thumb, white);
    if (hover > 0.001f)
        paint_image(app.textures[TextureId::scroll_thumb_hover], thumb,
                    linear_white(static_cast<std::uint8_t>(std::lround(hover * 255.0f))));
    return dragged;
}

}  // namespace

float largest_news_offset(float content, float view) { return std::max(0.0f, content - view); }

float news_thumb_length(float content, float view) {
    if (content <= view || content <= 0.0f) return track_length;
    return std::clamp(view / content * track_length, L::thumb_min_length, track_length);
}

void draw_news_panel(LauncherApp& app, const std::vector<std::string>& lines) {
    app.interactive_rects.push_back(L::news_panel);
    const float shown = draw_scroll_area(app, lines);
    const float largest = largest_news_offset(app.news.content_height, app.news.view_height);

    float offset = shown + scroll_buttons(app);
    if (auto dragged = scroll_thumb(app, std::clamp(shown, 0.0f, largest), largest)) offset = *dragged;
    offset = std::clamp(offset, 0.0f, largest);
    if (std::fabs(offset - app.news.offset) > 0.01f) {
        app.news.offset = offset;
        app.news.request = offset;
    }
}

}  // namespace vaelmoor::ui
