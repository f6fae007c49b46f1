#include "app/ui/widgets/text_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>

#include "app/ui/gui_layer.hpp"
#include "app/ui/painter.hpp"

namespace vaelmoor::ui {
namespace {

constexpr float plate_rounding = 5.0f;
constexpr float inner_inset_x = 12.0f;
constexpr float inner_height = 22.0f;
const ImVec2 edit_margin{4.0f, 2.0f};
constexpr float edit_font_size = 16.0f;
constexpr Rgba edit_text_colour{245, 230, 200, 255};
constexpr Rgba hint_colour{165, 145, 115, 255};
constexpr Rgba selection_colour{200, 150, 70, 110};
constexpr Rgba error_outline{220, 80, 60, 255};
constexpr Rgba focus_outline{120, 230, 160, 255};
constexpr Rgba idle_outline{170, 130, 70, 255};
constexpr float outline_width = 1.5f;

// The text edit's label: hidden, and the field id is what it hashes to.
std::string edit_label(std::string_view field_id) { return "##" + std::string(field_id); }

ImGuiID field_widget(std::string_view field_id) { return ImGui::GetID(edit_label(field_id).c_str()); }

ImGuiID focus_request_key() { return ImGui::GetID("#focus_request"); }

ImVec4 colour_vec(Rgba c) { return ImGui::ColorConvertU32ToFloat4(c.packed()); }

// Dear ImGui takes a few frames to move the focus to the next field, and
// drops whatever is typed while no field is active: a quick typist (or a
// password manager typing "name, Tab, password, Enter") would lose the first
// characters of the next field. They are held back instead and handed to the
// field that takes the focus.
constexpr int type_ahead_frames = 8;

void expect_focus_move() { current_layer().type_ahead.frames_left = type_ahead_frames; }

void carry_type_ahead(bool field_active) {
    GuiLayer::TypeAhead& ahead = current_layer().type_ahead;
    if (ahead.frame != ImGui::GetFrameCount()) {
        ahead.frame = ImGui::GetFrameCount();
        if (ahead.frames_left > 0 && --ahead.frames_left == 0) ahead.characters.clear();
    }
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    if (field_active && !ahead.characters.empty()) {
        ImVector<ImWchar> joined;
        for (char32_t c : ahead.characters) joined.push_back(static_cast<ImWchar>(c));
        for (ImWchar c : queue) joined.push_back(c);
        queue.swap(joined);
        ahead.characters.clear();
        ahead.frames_left = 0;
    } else if (ahead.frames_left > 0 && ImGui::GetActiveID() == 0) {
        for (ImWchar c : queue) ahead.characters.push_back(c);
        queue.resize(0);
    }
}

}  // namespace

void request_focus(std::string_view field_id) {
    expect_focus_move();
    ImGui::GetStateStorage()->SetInt(focus_request_key(), static_cast<int>(field_widget(field_id)));
}

bool has_focus(std::string_view field_id) { return ImGui::GetActiveID() == field_widget(field_id); }

bool key_pressed(int imgui_key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(imgui_key), false); }

FieldResponse text_field(std::string_view field_id, gui::Rect rect, std::string& buffer, std::string_view hint,
                         TextFieldFlags flags) {
    const bool interactive = !flags.inert;
    fill_rect(rect, field_plate_colour, plate_rounding);

    // The text edit in the plate's inner rectangle.
    const std::string label = edit_label(field_id);
    const ImGuiID widget = ImGui::GetID(label.c_str());
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (interactive && static_cast<ImGuiID>(storage->GetInt(focus_request_key(), 0)) == widget) {
        storage->SetInt(focus_request_key(), 0);
        ImGui::SetKeyboardFocusHere(0);
    }
    // An inert field gives up the focus it held.
    if (!interactive && ImGui::GetActiveID() == widget) ImGui::ClearActiveID();
    const bool had_focus = ImGui::GetActiveID() == widget;
    carry_type_ahead(had_focus);

    ImFont* font = current_layer().fonts.font(FontFamily::proportional, edit_font_size);
    if (font) ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, edit_margin);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
    ImGui::PushStyleColor(ImGuiCol_Text, colour_vec(edit_text_colour));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colour_vec(hint_colour));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, colour_vec(selection_colour));
    // Inert without the dimming of a disabled block.
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, !interactive);

    const float inner_width = rect.width() - 2.0f * inner_inset_x;
    const float inner_top = rect.min.y + (rect.height() - inner_height) * 0.5f;
    const float edit_height = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos({rect.min.x + inner_inset_x, inner_top + (inner_height - edit_height) * 0.5f});
    ImGui::SetNextItemWidth(inner_width);
    const std::string hint_text(hint);
    const ImGuiInputTextFlags edit_flags = flags.password ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None;
    FieldResponse response;
    response.changed = ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), &buffer, edit_flags);

    ImGui::PopItemFlag();
    ImGui::PopStyleColor(6);
    ImGui::PopStyleVar(3);
    if (font) ImGui::PopFont();

    response.has_focus = ImGui::GetActiveID() == widget;
    response.lost_focus = had_focus && !response.has_focus;
    if (had_focus && (key_pressed(ImGuiKey_Tab) || key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)))
        expect_focus_move();

    // The outline, over the plate; an error stays red while focused.
    const Rgba outline = flags.error ? error_outline : response.has_focus ? focus_outline : idle_outline;
    stroke_rect(rect, outline, plate_rounding, outline_width);
    return response;
}

}  // namespace vaelmoor::ui
