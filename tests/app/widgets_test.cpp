// The three widgets, driven headless through the GUI harness.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "app/launcher_app.hpp"
#include "app/ui/colour.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/widgets/centered_link.hpp"
#include "app/ui/widgets/image_button.hpp"
#include "app/ui/widgets/text_field.hpp"
#include "harness/gui_harness.hpp"

namespace vaelmoor {
namespace {

using ui::ButtonKind;
using ui::TextureId;

LauncherApp make_record() {
    auto [sender, receiver] = make_auth_event_channel();
    return LauncherApp(std::move(sender), std::move(receiver));
}

class Widgets : public ::testing::Test {
protected:
    Widgets() : app(make_record()) { app.textures = ui::make_textures(harness.layer().upload).textures; }

    unsigned texture(TextureId id) const { return app.textures[id].id; }
    ui::WidgetContext widgets() { return {app.textures, app.interactive_rects, input_blocked}; }

    test::GuiHarness harness;
    LauncherApp app;
    bool input_blocked = false;
};

constexpr gui::Rect button_rect{{520.0f, 338.0f}, {760.0f, 390.0f}};
constexpr gui::Point inside{640.0f, 364.0f};
constexpr gui::Point outside{100.0f, 700.0f};

TEST_F(Widgets, ButtonTakesClicksOnlyWhenEnabledAndItsScreenTakesInput) {
    struct Case {
        bool enabled;
        bool blocked;
        bool clicked;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enabled ? "enabled" : "disabled") + (c.blocked ? ", input blocked" : ""));
        input_blocked = c.blocked;
        const bool clicked = harness.click(inside, [&] {
            return ui::image_button(widgets(), "sign_in", button_rect, ButtonKind::button, "Sign In", c.enabled);
        });
        EXPECT_EQ(clicked, c.clicked);
        harness.move_pointer(outside);
        harness.frames_for(0.5f, [] {});
    }
}

TEST_F(Widgets, InteractiveButtonRegistersItsRectAndPointsTheHand) {
    harness.move_pointer(inside);
    harness.frame([&] { ui::image_button(widgets(), "sign_in", button_rect, ButtonKind::button, {}, true); });
    app.interactive_rects.clear();
    harness.frame([&] { ui::image_button(widgets(), "sign_in", button_rect, ButtonKind::button, {}, true); });
    ASSERT_EQ(app.interactive_rects.size(), 1u);
    EXPECT_EQ(app.interactive_rects[0], button_rect);
    EXPECT_EQ(harness.cursor(), ImGuiMouseCursor_Hand);

    app.interactive_rects.clear();
    input_blocked = true;
    harness.frame([&] { ui::image_button(widgets(), "sign_in", button_rect, ButtonKind::button, {}, true); });
    EXPECT_TRUE(app.interactive_rects.empty());
    EXPECT_NE(harness.cursor(), ImGuiMouseCursor_Hand);
}

TEST_F(Widgets, LabelIs14Below44PointsAnd15From44) {
    for (float height : {43.0f, 44.0f}) {
        const gui::Rect rect{{100.0f, 100.0f}, {300.0f, 100.0f + height}};
        const auto& painted =
            harness.frame([&] { ui::image_button(widgets(), "sign_in", rect, ButtonKind::button, "Sign In", true); });
        const auto labels = painted.texts_equal("Sign In");
        ASSERT_EQ(labels.size(), 2u) << "shadow and label";
        EXPECT_EQ(labels[0].colour, ui::text_shadow);
        EXPECT_EQ(labels[1].family, ui::FontFamily::trajan);
        EXPECT_FLOAT_EQ(labels[1].size, height >= 44.0f ? 15.0f : 14.0f);
        // The shadow sits at (+1, +1.5) from the label; Dear ImGui puts
        // text on whole points.
        EXPECT_NEAR(labels[0].bounds.min.x - labels[1].bounds.min.x, 1.0f, 0.51f);
        EXPECT_NEAR(labels[0].bounds.min.y - labels[1].bounds.min.y, 1.5f, 0.51f);
    }
}

TEST_F(Widgets, LabelBrightensWithTheHoverValue) {
    auto draw = [&] { ui::image_button(widgets(), "sign_in", button_rect, ButtonKind::button, "Sign In", true); };
    harness.move_pointer(outside);
    EXPECT_EQ(harness.frame(draw).texts_equal("Sign In").at(1).colour, (ui::Rgba{245, 230, 200, 255}));
    harness.move_pointer(inside);
    harness.frame(draw);
    harness.frames_for(0.2f, draw);
    EXPECT_EQ(harness.painted().texts_equal("Sign In").at(1).colour, (ui::Rgba{255, 247, 222, 255}));
}

TEST_F(Widgets, HoverValueTakesAFullFadeEachWay) {
    auto draw = [&] { ui::image_button(widgets(), "play", {{882, 496}, {1232, 578}}, ButtonKind::play, {}, true); };
    harness.move_pointer({1000.0f, 530.0f});
    harness.frame(draw);  // the pointer arrives
    harness.frames_for(0.16f, draw);
    auto hover = harness.painted().images_of(texture(TextureId::play_hover));
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(hover[0].tint, ui::linear_white(255));
    EXPECT_TRUE(hover[0].premultiplied);
    // The glow at full strength: gold scaled by 0.55.
    auto glow = harness.painted().images_of(texture(TextureId::glow_soft));
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(glow[0].tint, ui::straight_from_premultiplied({140, 113, 61, 140}));

    harness.move_pointer(outside);
    harness.frames_for(0.1f, draw);
    EXPECT_EQ(harness.painted().images_of(texture(TextureId::play_hover)).size(), 1u) << "still fading";
    harness.frames_for(0.06f + 1.0f / 30.0f, draw);
    EXPECT_TRUE(harness.painted().images_of(texture(TextureId::play_hover)).empty());
    EXPECT_TRUE(harness.painted().images_of(texture(TextureId::glow_soft)).empty());
}

TEST_F(Widgets, DisabledButtonFadesOutPaintsItsDisabledImageAndNeverClicks) {
    const gui::Rect play{{882, 496}, {1232, 578}};
    bool enabled = true;
    bool clicked = false;
    auto draw = [&] { clicked |= ui::image_button(widgets(), "play", play, ButtonKind::play, {}, enabled); };
    harness.move_pointer(play.center());
    harness.frames_for(0.3f, draw);
    enabled = false;
    harness.frames_for(0.2f, draw);
    const auto& painted = harness.painted();
    EXPECT_TRUE(painted.images_of(texture(TextureId::glow_soft)).empty());
    EXPECT_TRUE(painted.images_of(texture(TextureId::play_hover)).empty());
    ASSERT_EQ(painted.images.size(), 1u);
    EXPECT_EQ(painted.images[0].texture, texture(TextureId::play_disabled));
    EXPECT_EQ(painted.images[0].tint, ui::white);

    EXPECT_FALSE(harness.click(play.center(), [&] {
        draw();
        return clicked;
    }));
}

TEST_F(Widgets, PressedButtonMovesDownAndGreys) {
    auto draw = [&] { ui::image_button(widgets(), "sign_in", button_rect, ButtonKind::button, {}, true); };
    harness.move_pointer(inside);
    harness.frames_for(0.2f, draw);
    harness.press();
    const auto& painted = harness.frame(draw);
    auto normal = painted.images_of(texture(TextureId::button));
    ASSERT_EQ(normal.size(), 1u);
    EXPECT_FLOAT_EQ(normal[0].rect.min.y, button_rect.min.y + 1.5f);
    EXPECT_EQ(normal[0].tint, (ui::Rgba{200, 200, 200, 255}));
    auto hover = painted.images_of(texture(TextureId::button_hover));
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(hover[0].tint, (ui::Rgba{199, 199, 199, 255}));  // 0.78 × 255
    harness.release();
}

TEST_F(Widgets, RoundGlowIsASquareOf2Point2Widths) {
    const gui::Rect rect{{1228, 12}, {1260, 44}};
    auto draw = [&] { ui::image_button(widgets(), "win_close", rect, ButtonKind::win_close, {}, true); };
    harness.move_pointer(rect.center());
    harness.frames_for(0.2f, draw);
    auto glow = harness.painted().images_of(texture(TextureId::glow_round));
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_NEAR(glow[0].rect.width(), 70.4f, 0.001f);
    EXPECT_NEAR(glow[0].rect.height(), 70.4f, 0.001f);
    EXPECT_NEAR(glow[0].rect.center().x, rect.center().x, 0.001f);
}

TEST_F(Widgets, LinkWithoutPrefixIsCentredOnItsOwnWidth) {
    const auto& painted =
        harness.frame([&] { ui::centered_link(widgets(), "modal_forgot_link", 407, "", "Forgot your password?"); });
    auto link = painted.text("Forgot your password?");
    ASSERT_TRUE(link);
    EXPECT_NEAR(link->bounds.center().x, 640.0f, 1.5f);
    EXPECT_EQ(link->colour, (ui::Rgba{125, 55, 30, 255}));
    EXPECT_EQ(link->family, ui::FontFamily::centaur);
    EXPECT_FLOAT_EQ(link->size, 18.0f);
}

TEST_F(Widgets, LinkWithPrefixCentresTheWholeLineAndTakesClicksUnlessBusy) {
    auto draw = [&] {
        return ui::centered_link(widgets(), "modal_create_link", 560, "Need an account?  ", "Create one");
    };
    const auto& painted = harness.frame([&] { draw(); });
    auto prefix = painted.text("Need an account?");
    auto link = painted.text("Create one");
    ASSERT_TRUE(prefix && link);
    EXPECT_EQ(prefix->colour, (ui::Rgba{50, 36, 24, 255}));
    EXPECT_NEAR((prefix->bounds.min.x + link->bounds.max.x) / 2.0f, 640.0f, 2.0f);
    ASSERT_EQ(app.interactive_rects.size(), 1u);
    const gui::Rect hit = app.interactive_rects[0];
    EXPECT_FLOAT_EQ(hit.min.y, 549.0f);
    EXPECT_FLOAT_EQ(hit.max.y, 571.0f);
    bool underline = false;
    for (const auto& shape : painted.shapes)
        if (shape.colour == ui::Rgba{125, 55, 30, 255} && std::fabs(shape.bounds.center().y - 569.0f) < 0.6f &&
            std::fabs(shape.bounds.min.x - link->bounds.min.x) < 2.0f)
            underline = true;
    EXPECT_TRUE(underline) << "the underline at y + 9 under the link";

    EXPECT_TRUE(harness.click(hit.center(), draw));
    harness.move_pointer(hit.center());
    const auto& hovered = harness.frame([&] { draw(); });
    EXPECT_EQ(hovered.text("Create one")->colour, (ui::Rgba{40, 130, 80, 255}));
    EXPECT_EQ(harness.cursor(), ImGuiMouseCursor_Hand);

    input_blocked = true;
    EXPECT_FALSE(harness.click(hit.center(), draw));
    EXPECT_EQ(harness.painted().text("Create one")->colour, (ui::Rgba{125, 55, 30, 255}));
}

constexpr gui::Rect field_rect{{480, 226}, {800, 264}};
constexpr ui::Rgba red_outline{220, 80, 60, 255};
constexpr ui::Rgba focus_outline{120, 230, 160, 255};
constexpr ui::Rgba idle_outline{170, 130, 70, 255};

TEST_F(Widgets, TextFieldOutlineFollowsFocusAndAnErrorStaysRed) {
    std::string text;
    bool error = false;
    ui::FieldResponse response;
    auto draw = [&] { response = ui::text_field("login_email", field_rect, text, "Email", {.error = error}); };
    const auto& idle = harness.frame(draw);
    EXPECT_TRUE(idle.has_shape(idle_outline));
    EXPECT_TRUE(idle.text("Email")) << "the hint";
    EXPECT_EQ(idle.text("Email")->colour, (ui::Rgba{165, 145, 115, 255}));

    harness.click(field_rect.center(), [&] {
        draw();
        return false;
    });
    EXPECT_TRUE(response.has_focus);
    EXPECT_TRUE(harness.frame(draw).has_shape(focus_outline));

    error = true;
    const auto& erroring = harness.frame(draw);
    EXPECT_TRUE(response.has_focus);
    EXPECT_TRUE(erroring.has_shape(red_outline));
    EXPECT_FALSE(erroring.has_shape(focus_outline));
}

TEST_F(Widgets, TextFieldTakesTypedTextMasksPasswordsAndIgnoresInputWhenInert) {
    std::string password;
    bool interactive = true;
    ui::FieldResponse response;
    auto draw = [&] {
        ui::FieldResponse r = ui::text_field("login_password", field_rect, password, "Password",
                                             {.password = true, .inert = !interactive});
        response.changed |= r.changed;
        response.has_focus = r.has_focus;
    };
    harness.frame([&] {
        ui::request_focus("login_password");
        draw();
    });
    harness.frame(draw);
    EXPECT_TRUE(response.has_focus);
    harness.type("s3cret");
    const auto& painted = harness.frame(draw);
    EXPECT_EQ(password, "s3cret");
    EXPECT_TRUE(response.changed);
    for (const auto& t : painted.texts) EXPECT_EQ(t.text.find("s3cret"), std::string::npos) << t.text;

    interactive = false;
    harness.frame(draw);
    harness.type("x");
    harness.frame(draw);
    EXPECT_EQ(password, "s3cret");
}

TEST_F(Widgets, TabMovesTheFocusToTheNextField) {
    std::string email, password;
    ui::FieldResponse first, second;
    auto draw = [&] {
        first = ui::text_field("login_email", field_rect, email, "Email");
        second = ui::text_field("login_password", {{480, 278}, {800, 316}}, password, "Password", {.password = true});
    };
    harness.frame([&] {
        ui::request_focus("login_email");
        draw();
    });
    harness.frame(draw);
    ASSERT_TRUE(first.has_focus);
    harness.tap_key(ImGuiKey_Tab);
    harness.frame(draw);
    harness.frame(draw);
    EXPECT_FALSE(first.has_focus);
    EXPECT_TRUE(second.has_focus);
}

}  // namespace
}  // namespace vaelmoor
