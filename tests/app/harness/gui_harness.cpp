/*
 * Runs Dear ImGui without a window and turns the draw lists of a frame back into images, shapes
 * and texts that tests can compare. Input calls write into ImGuiIO and wait there; begin_frame
 * starts the ImGui frame and captures that input, the body or the application draws, and end_frame
 * renders and decodes the result. The decoding replaces painted_ as a whole, so a reference
 * returned for one frame shows the next one's content afterwards. Held buttons, held keys and
 * recorded uploads carry over from frame to frame.
 */
#include "harness/gui_harness.hpp"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include "app/frame_input.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/panel.hpp"

namespace vaelmoor::test {
namespace {

// The atlas's id in the draw lists; textures from the stand-in upload start at 1.
constexpr std::uintptr_t atlas_texture = 0x7fff0000;

ui::Rgba colour_of(ImU32 c) { return ui::Rgba::unpack(c); }

// The first point sets both corners, so whatever r held before has no part in the bounds. The
// caller owns the flag and sets it again to start a new rectangle.
void grow(gui::Rect& r, const ImVec2& p, bool& empty) {
    if (empty) {
        r = {{p.x, p.y}, {p.x, p.y}};
        empty = false;
        return;
    }
    r.min.x = std::min(r.min.x, p.x);
    r.min.y = std::min(r.min.y, p.y);
    r.max.x = std::max(r.max.x, p.x);
    r.max.y = std::max(r.max.y, p.y);
}

// Encodes a code point of up to 0xFFFF in one to three bytes: 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct GlyphRef {
    const ImFont* font;
    const ImFontGlyph* glyph;
};

// Turns glyph quads back into texts.
class TextDecoder {
public:
    // Indexes the glyphs by their top-left texture coordinate. Exact float keys work because ImGui
    // copies U0 and V0 unchanged into the vertices of an unclipped glyph. Invisible glyphs, such
    // as the space, are left out because they paint no quad.
    TextDecoder(const ui::FontSet& fonts, std::vector<DrawnText>& out) : fonts_(fonts), out_(out) {
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        for (const ImFont* font : atlas->Fonts)
            for (const ImFontGlyph& glyph : font->Glyphs)
                if (glyph.Visible) glyphs_.emplace(std::make_pair(glyph.U0, glyph.V0), GlyphRef{font, &glyph});
    }

    const GlyphRef* find(const ImVec2& uv) const {
        auto it = glyphs_.find({uv.x, uv.y});
        return it == glyphs_.end() ? nullptr : &it->second;
    }

    // Compares the painted quad with the baked glyph to get the scale, then either extends the
    // current text or opens a new one. A glyph baked 8 wide and painted 4 wide has scale 0.5; the
    // height serves only when the baked width is zero.
    void add(const GlyphRef& ref, const ImDrawVert& top_left, const ImDrawVert& bottom_right) {
        const ImFontGlyph& g = *ref.glyph;
        const float glyph_w = g.X1 - g.X0, glyph_h = g.Y1 - g.Y0;
        float scale = 1.0f;
        if (glyph_w > 0.0f)
            scale = (bottom_right.pos.x - top_left.pos.x) / glyph_w;
        else if (glyph_h > 0.0f)
            scale = (bottom_right.pos.y - top_left.pos.y) / glyph_h;
        // Taking off the glyph's own offsets gives the pen position and the top of the line, which
        // letters of one line share although their quads start at different heights.
        const float pen = top_left.pos.x - g.X0 * scale;
        const float baseline_top = top_left.pos.y - g.Y0 * scale;
        const ui::Rgba colour = colour_of(top_left.col);

        // After an interruption current_ is null, and testing it first keeps the colour comparison
        // from reading through it. The tolerances absorb float rounding in the positions.
        bool same_run = current_ && current_font_ == ref.font && current_->colour == colour &&
                        std::fabs(baseline_top - current_top_) < 0.5f && std::fabs(scale - current_scale_) < 0.001f;
        int spaces = 0;
        if (same_run) {
            // Spaces leave no quad, so they are worked out from the gap between the expected pen
            // and the actual one. With a space advance of 4, an expected pen at 50 and a glyph at
            // 58 give two spaces.
            const ImFontGlyph* space = ref.font->FindGlyphNoFallback(' ');
            const float space_advance = space ? space->AdvanceX * scale : 0.0f;
            const float gap = pen - next_pen_;
            // When the pen has moved back, or the font has no usable space to divide by, the run
            // goes on only if the glyph sits within half a point of the expected pen.
            if (gap < -0.5f || space_advance <= 0.0f) {
                same_run = gap >= -0.5f && gap < 0.5f;
            } else {
                spaces = static_cast<int>(std::lround(gap / space_advance));
                if (spaces > 8) same_run = false;
            }
        }
        if (!same_run) {
            out_.push_back({});
            // push_back may move the elements, so the pointer is taken again after each one.
            // Nothing else may add to out_ while a run is open.
            current_ = &out_.back();
            current_->colour = colour;
            current_font_ = ref.font;
            current_top_ = baseline_top;
            current_scale_ = scale;
            if (auto d = fonts_.describe(ref.font)) current_->family = d->family;
            // The baked size times the painted scale: a font baked at 32 and painted at 0.5
            // reports 16.
            current_->size = ref.font->FontSize * scale;
            empty_ = true;
        }
        for (int i = 0; i < spaces; ++i) current_->text += ' ';
        append_utf8(current_->text, g.Codepoint);
        grow(current_->bounds, top_left.pos, empty_);
        grow(current_->bounds, bottom_right.pos, empty_);
        next_pen_ = pen + g.AdvanceX * scale;
    }

    // Makes the next glyph open a new text even if it would continue the line. The other run
    // fields may stay stale, since they are compared only while current_ is set.
    void interrupt() { current_ = nullptr; }

private:
    const ui::FontSet& fonts_;
    std::vector<DrawnText>& out_;
    std::map<std::pair<float, float>, GlyphRef> glyphs_;
    DrawnText* current_ = nullptr;
    const ImFont* current_font_ = nullptr;
    float current_top_ = 0.0f, current_scale_ = 1.0f, next_pen_ = 0.0f;
    bool empty_ = true;
};

}  // namespace

// Returns copies, so a test can keep them after the harness has painted another frame.
std::vector<DrawnImage> Painted::images_of(unsigned texture) const {
    std::vector<DrawnImage> found;
    for (const auto& image : images)
        if (image.texture == texture) found.push_back(image);
    return found;
}

std::vector<DrawnText> Painted::texts_equal(std::string_view wanted) const {
    std::vector<DrawnText> found;
    for (const auto& t : texts)
        if (t.text == wanted) found.push_back(t);
    return found;
}

std::optional<DrawnText> Painted::text(std::string_view wanted) const {
    auto found = texts_equal(wanted);
    if (found.empty()) return std::nullopt;
    return found.back();
}

bool Painted::has_shape(ui::Rgba colour) const {
    for (const auto& shape : shapes)
        if (shape.colour == colour) return true;
    return false;
}

GuiHarness::GuiHarness(float pixels_per_point) : pixels_per_point_(pixels_per_point) {
    // Read before CreateContext, which makes the new context current when there was none.
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from reading or writing its settings and log on disk.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = {1280.0f, 720.0f};
    io.DeltaTime = frame_time_;
    // Key codes are Dear ImGui's own key names.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;

    layer_.pixels_per_point = pixels_per_point;
    // An id of 0 means no previous texture and takes the next number; any other id is kept and its
    // record replaced. Two new uploads get 1 and 2, and uploading again over 1 leaves upload_count
    // at 2. The lambda holds this, so the harness must stay at its address.
    layer_.upload = [this](const gui::RgbaImage& image, const gui::TextureOptions& options, gui::Texture previous) {
        const unsigned id = previous.id ? previous.id : next_texture_++;
        uploads_[id] = Upload{image, options};
        return gui::Texture{id, image.width, image.height, options.premultiplied};
    };
    ui::attach_layer(context_, &layer_);
    creation_.gui = context_;
    creation_.load_texture = layer_.upload;
    frame_.gui_ = context_;
    frame_.upload_ = layer_.upload;
    // The default atlas until construction bakes the launcher's fonts.
    ui::set_up_fonts(context_);
}

GuiHarness::~GuiHarness() {
    ui::attach_layer(context_, nullptr);
    ImGui::DestroyContext(context_);
    // Harnesses that overlap must be destroyed in reverse order, because each one makes current
    // again the context it found.
    ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
}

// Null for an unknown id. The pointer stays valid while other textures are added, as map entries
// do not move, but a new upload under the same id changes what it points to.
const GuiHarness::Upload* GuiHarness::upload(unsigned id) const {
    auto it = uploads_.find(id);
    return it == uploads_.end() ? nullptr : &it->second;
}

// The input calls select this context first, since another one may have become current in between.
void GuiHarness::move_pointer(gui::Point at) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MousePos = {at.x, at.y};
}

// ImGui takes -FLT_MAX as having no mouse position.
void GuiHarness::leave_window() {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MousePos = {-FLT_MAX, -FLT_MAX};
}

void GuiHarness::press(int button) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MouseDown[button] = true;
}

// The pointer itself does not move here; begin_frame puts the stored point into the press event.
void GuiHarness::press_at(gui::Point at, int button) {
    press(button);
    press_points_.emplace_back(button, at);
}

void GuiHarness::release(int button) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().MouseDown[button] = false;
}

void GuiHarness::key_down(int key) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().KeysDown[key] = true;
}

void GuiHarness::key_up(int key) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().KeysDown[key] = false;
}

void GuiHarness::tap_key(int key) {
    key_down(key);
    keys_to_release_.push_back(key);
}

void GuiHarness::type(std::string_view utf8) {
    ImGui::SetCurrentContext(context_);
    // The copy supplies the terminating zero that ImGui needs and a string_view does not promise.
    ImGui::GetIO().AddInputCharactersUTF8(std::string(utf8).c_str());
}

void GuiHarness::begin_frame() {
    ImGui::SetCurrentContext(context_);
    // A new display scale rebakes the fonts between frames, as the host does.
    ui::refresh_fonts_for_scale(context_, pixels_per_point_);
    ImGuiIO& io = ImGui::GetIO();
    // Set on each frame, after the fonts may have been baked anew, because decode tells atlas
    // commands from images by this id.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(atlas_texture));
    io.DeltaTime = frame_time_;
    ImGui::NewFrame();
    // Must follow NewFrame, which derives presses and releases from the raw button and key states.
    frame_.input_ = gui::read_frame_input(pixels_per_point_);
    for (gui::PointerEvent& e : frame_.input_.pointer_events)
        for (const auto& [button, at] : press_points_)
            if (e.kind == gui::PointerEvent::Kind::press && e.button == button) e.at = at;
    // Stored points serve one frame; left in place, they would also move later presses of the same
    // button.
    press_points_.clear();
    frame_.frame_requests.clear();
    frame_.positions.clear();
    frame_.minimize_commands = 0;
    frame_.close_commands = 0;
}

void GuiHarness::end_frame() {
    cursor_ = ImGui::GetMouseCursor();
    ImGui::Render();
    decode();
    // Released only after the frame has seen the keys down, so the next NewFrame finds them up and
    // a tap does not turn into a held key.
    for (int key : keys_to_release_) ImGui::GetIO().KeysDown[key] = false;
    keys_to_release_.clear();
}

const Painted& GuiHarness::frame(const std::function<void()>& body) {
    begin_frame();
    ui::begin_panel("harness");
    body();
    ui::end_panel();
    end_frame();
    return painted_;
}

const Painted& GuiHarness::app_frame(gui::GuiApp& app) {
    begin_frame();
    app.update(frame_);
    end_frame();
    return painted_;
}

const Painted& GuiHarness::frames_for(float seconds, const std::function<void()>& body) {
    // Rounds up, with a small allowance so that a quotient just above a whole number adds no
    // frame. At 1/30 second a frame, 0.1 seconds takes 3 frames and 0.11 takes 4; zero seconds
    // still paints one.
    const int count = std::max(1, static_cast<int>(std::ceil(seconds / frame_time_ - 1e-4f)));
    for (int i = 0; i < count; ++i) frame(body);
    return painted_;
}

// The first frame lays out the window with the button up. ImGui picks the hovered window from
// those of the previous frame, so a press without it could miss a window that is new.
bool GuiHarness::click(gui::Point at, const std::function<bool()>& body) {
    bool clicked = false;
    move_pointer(at);
    frame([&] { clicked |= body(); });
    press();
    frame([&] { clicked |= body(); });
    release();
    frame([&] { clicked |= body(); });
    return clicked;
}

// Walks the commands in painting order and sorts them by texture: other textures become images,
// and the atlas yields glyphs and plain shapes. The decoder is built for each frame because its
// glyph pointers last only as long as the baked atlas.
void GuiHarness::decode() {
    painted_ = Painted{};
    TextDecoder texts(layer_.fonts, painted_.texts);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        bool premultiplied = false;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Callbacks carry no geometry but switch the blending for the commands after them in
            // the same list.
            if (cmd.UserCallback) {
                texts.interrupt();
                if (cmd.UserCallback == ui::premultiplied_blending) premultiplied = true;
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) premultiplied = false;
                continue;
            }
            // Indices count from the command's own vertex offset, so both offsets are needed to
            // reach the right vertex.
            const auto vertex = [&](unsigned i) -> const ImDrawVert& {
                return list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(i)])];
            };
            const unsigned begin = cmd.IdxOffset, end = cmd.IdxOffset + cmd.ElemCount;
            const auto texture = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
            if (texture != atlas_texture) {
                texts.interrupt();
                // Takes six indices, two triangles, as one image.
                for (unsigned i = begin; i + 6 <= end; i += 6) {
                    DrawnImage image;
                    image.texture = static_cast<unsigned>(texture);
                    bool empty = true, uv_empty = true;
                    gui::Rect uv;
                    for (unsigned k = 0; k < 6; ++k) {
                        grow(image.rect, vertex(i + k).pos, empty);
                        grow(uv, vertex(i + k).uv, uv_empty);
                    }
                    image.uv_min = uv.min;
                    image.uv_max = uv.max;
                    image.tint = colour_of(vertex(i).col);
                    image.premultiplied = premultiplied;
                    painted_.images.push_back(image);
                }
                continue;
            }
            DrawnShape* shape = nullptr;
            bool shape_empty = true;
            for (unsigned i = begin; i + 3 <= end;) {
                const ImDrawVert& first = vertex(i);
                const bool untextured = first.uv.x == white.x && first.uv.y == white.y;
                // Triangles on the white pixel or with an unknown coordinate count as shapes. The
                // bounds test keeps the glyph path from reading past the command.
                const GlyphRef* glyph = untextured || i + 6 > end ? nullptr : texts.find(first.uv);
                if (glyph) {
                    shape = nullptr;
                    // ImGui orders a glyph's indices 0, 1, 2, 0, 2, 3 clockwise from the top left,
                    // so the third one is the bottom-right corner.
                    texts.add(*glyph, first, vertex(i + 2));
                    i += 6;
                    continue;
                }
                texts.interrupt();
                for (unsigned k = 0; k < 3; ++k) {
                    const ImDrawVert& v = vertex(i + k);
                    const ui::Rgba c = colour_of(v.col);
                    // Alpha is left out so that a shape and its fading edge stay together.
                    // Neighbouring shapes of the same colour in one command therefore merge into
                    // one entry that spans them.
                    const bool same_colour =
                        shape && shape->colour.r == c.r && shape->colour.g == c.g && shape->colour.b == c.b;
                    if (!same_colour && c.a == 0) continue;  // an anti-aliasing fringe
                    if (!same_colour) {
                        painted_.shapes.push_back({c, {}});
                        shape = &painted_.shapes.back();
                        shape_empty = true;
                    }
                    // A more opaque vertex restarts the bounds, so only the most opaque ones
                    // count: an edge at x 9 with alpha 0 beside a body from 10 to 20 with alpha
                    // 255 gives 10 to 20.
                    if (c.a > shape->colour.a) {
                        shape->colour = c;
                        shape_empty = true;
                    }
                    if (c.a == shape->colour.a) grow(shape->bounds, v.pos, shape_empty);
                }
                i += 3;
            }
            // A text does not run on into the next command.
            texts.interrupt();
        }
    }
}

}  // namespace vaelmoor::test
