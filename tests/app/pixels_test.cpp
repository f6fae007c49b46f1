// The widgets' blending in a real OpenGL context under the X server named by
// DISPLAY: what lands in the framebuffer must match the premultiplied
// formulas.

#define GL_GLEXT_PROTOTYPES
#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/launcher_app.hpp"
#include "app/ui/colour.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/gui_layer.hpp"
#include "app/ui/panel.hpp"
#include "app/ui/textures.hpp"
#include "app/ui/widgets/image_button.hpp"
#include "app/window_host.hpp"

namespace vaelmoor {
namespace {

using ui::Rgba;
using ui::TextureId;

constexpr int width = 400, height = 200;
constexpr std::array<float, 4> background{30 / 255.0f, 60 / 255.0f, 90 / 255.0f, 1.0f};

struct Colour {
    float r, g, b, a;  // 0..1
};

// out = src + dst × (1 − src alpha), with src premultiplied.
Colour over(Colour src, Colour dst) {
    return {src.r + dst.r * (1 - src.a), src.g + dst.g * (1 - src.a), src.b + dst.b * (1 - src.a),
            src.a + dst.a * (1 - src.a)};
}

// A straight texel times a premultiplied tint, as a premultiplied colour.
Colour tinted(Rgba texel, Rgba tint) {
    const float a = texel.a / 255.0f;
    return {texel.r / 255.0f * a * tint.r / 255.0f, texel.g / 255.0f * a * tint.g / 255.0f,
            texel.b / 255.0f * a * tint.b / 255.0f, a * tint.a / 255.0f};
}

gui::RgbaImage uniform(Rgba c) {
    gui::RgbaImage image;
    image.width = image.height = 8;
    for (int i = 0; i < 64; ++i) image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
    return image;
}

class Pixels : public ::testing::Test {
protected:
    // One hidden window and OpenGL context for the whole test program, never
    // torn down: unloading the OpenGL driver before the leak check would hide
    // which library its own allocations belong to.
    static GLFWwindow* shared_window() {
        static GLFWwindow* window = []() -> GLFWwindow* {
            glfwSetErrorCallback(
                [](int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); });
            if (!glfwInit()) return nullptr;
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
            glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
            return glfwCreateWindow(width, height, "pixels", nullptr, nullptr);
        }();
        return window;
    }

    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server in DISPLAY";
        window_ = shared_window();
        ASSERT_TRUE(window_);
        glfwMakeContextCurrent(window_);

        context_ = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {static_cast<float>(width), static_cast<float>(height)};
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
        gui::install_premultiplied_blending();
        layer_.upload = [](const gui::RgbaImage& image, const gui::TextureOptions& options, gui::Texture previous) {
            return gui::upload_texture(image, options, previous);
        };
        ui::attach_layer(context_, &layer_);
        ui::set_up_fonts(context_);

        glGenFramebuffers(1, &fbo_);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }

    void TearDown() override {
        if (context_) {
            ImGui_ImplOpenGL3_Shutdown();
            ui::attach_layer(context_, nullptr);
            ImGui::DestroyContext(context_);
        }
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (target_) glDeleteTextures(1, &target_);
    }

    // Each texture of the record a uniform colour: the normal ones straight,
    // the hover ones tinted by 1.2 and premultiplied, as construction makes
    // them.
    void give_textures(LauncherApp& app) {
        auto load = [&](TextureId id, Rgba c, bool hover) {
            gui::TextureOptions options;
            options.premultiplied = hover;
            app.textures[id] =
                ui::load_texture(layer_.upload, hover ? ui::tint_image(uniform(c), 1.2f) : uniform(c), options);
        };
        load(TextureId::button, normal_texel, false);
        load(TextureId::button_hover, normal_texel, true);
        load(TextureId::glow_soft, glow_texel, false);
    }

    // Frames of `dt` seconds with the pointer at `pointer`; the last one is
    // rendered into the target.
    void frames(int count, float dt, gui::Point pointer, bool pressed, const std::function<void()>& draw) {
        for (int i = 0; i < count; ++i) {
            ImGuiIO& io = ImGui::GetIO();
            io.DeltaTime = dt;
            io.MousePos = {pointer.x, pointer.y};
            io.MouseDown[0] = pressed && i > 0;
            ImGui_ImplOpenGL3_NewFrame();
            ImGui::NewFrame();
            ui::begin_panel("pixels");
            draw();
            ui::end_panel();
            ImGui::Render();
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glViewport(0, 0, width, height);
            glClearColor(background[0], background[1], background[2], background[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        }
        glFinish();
    }

    Rgba pixel(int x, int y) {
        std::array<std::uint8_t, 4> p{};
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return {p[0], p[1], p[2], p[3]};
    }

    static void expect_near(Rgba actual, Colour expected, const char* where) {
        const float e[4] = {expected.r, expected.g, expected.b, expected.a};
        const std::uint8_t a[4] = {actual.r, actual.g, actual.b, actual.a};
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::fabs(a[c] - e[c] * 255.0f), 2.0f)
                << where << " channel " << c << ": " << int(a[c]) << " vs " << e[c] * 255.0f;
    }

    const Rgba normal_texel{200, 120, 60, 200};
    const Rgba glow_texel{255, 240, 200, 160};
    const Colour ground{background[0], background[1], background[2], background[3]};
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    ui::GuiLayer layer_;
    GLuint fbo_ = 0, target_ = 0;
};

LauncherApp make_record() {
    auto [sender, receiver] = make_auth_event_channel();
    return LauncherApp(std::move(sender), std::move(receiver));
}

constexpr gui::Rect button{{100.0f, 80.0f}, {300.0f, 120.0f}};
constexpr gui::Point on_button{200.0f, 100.0f};
constexpr gui::Point in_glow_only{200.0f, 65.0f};  // above the button, inside the glow

struct Tints {
    Rgba glow, normal, hover;
};

// The premultiplied tints of a button at hover value p.
Tints expected_tints(float p, bool pressed) {
    const float v = 0.55f * p;
    auto byte = [](float x) { return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f)); };
    const Rgba glow{byte(255 * v + 0.5f), byte(205 * v + 0.5f), byte(110 * v + 0.5f), byte(255 * v + 0.5f)};
    const auto t = static_cast<std::uint8_t>(std::clamp(p * 255.0f, 0.0f, 255.0f));
    const auto g = static_cast<std::uint8_t>(std::lround(0.78f * t));
    return {glow, pressed ? Rgba{200, 200, 200, 255} : ui::white, pressed ? Rgba{g, g, g, t} : ui::linear_white(t)};
}

// The glow alone over the ground, and the button's layers over that.
Colour expected_glow(const Tints& tints, Rgba glow_texel, Colour ground) {
    return over(tinted(glow_texel, tints.glow), ground);
}
Colour expected_button(const Tints& tints, Rgba normal_texel, Colour under) {
    const auto hover_image = ui::tint_image(uniform(normal_texel), 1.2f);
    const Rgba hover{hover_image.pixels[0], hover_image.pixels[1], hover_image.pixels[2], hover_image.pixels[3]};
    return over(tinted(hover, tints.hover), over(tinted(normal_texel, tints.normal), under));
}

TEST_F(Pixels, HoverImageOverTheNormalOneAndTheGlowFollowThePremultipliedFormulas) {
    LauncherApp app = make_record();
    give_textures(app);
    auto draw = [&] {
        ui::image_button({app.textures, app.interactive_rects}, "sign_in", button, ui::ButtonKind::button, {}, true);
    };

    // A pointer away first, then three hovered frames of 0.04 s: p = 0.75
    // (the linear-alpha white at 191, which no straight colour gives).
    frames(1, 0.04f, {5.0f, 5.0f}, false, draw);
    frames(3, 0.04f, on_button, false, draw);
    const Tints tints = expected_tints(0.75f, false);
    ASSERT_GT(tints.hover.r, tints.hover.a) << "the case that needs premultiplied blending";
    const Colour glow_only = expected_glow(tints, glow_texel, ground);
    expect_near(pixel(static_cast<int>(in_glow_only.x), static_cast<int>(in_glow_only.y)), glow_only, "glow");
    expect_near(pixel(static_cast<int>(on_button.x), static_cast<int>(on_button.y)),
                expected_button(tints, normal_texel, glow_only), "button");
}

TEST_F(Pixels, PressedButtonIsGreyTintedWithAGreyHoverImage) {
    LauncherApp app = make_record();
    give_textures(app);
    auto draw = [&] {
        ui::image_button({app.textures, app.interactive_rects}, "sign_in", button, ui::ButtonKind::button, {}, true);
    };

    frames(1, 0.04f, {5.0f, 5.0f}, false, draw);
    // Hovered for 0.08 s (p = 0.5), pressed from the second frame on.
    frames(2, 0.04f, on_button, true, draw);
    const Tints tints = expected_tints(0.5f, true);
    // The pressed button sits 1.5 points lower; sample well inside it.
    expect_near(pixel(200, 105), expected_button(tints, normal_texel, expected_glow(tints, glow_texel, ground)),
                "pressed button");
}

// With the built-in art, the gold glow of the two gold kinds must light the
// margin beside the button, not only the part the button covers. The
// buttons have the sizes of "Sign In" and Play.
TEST_F(Pixels, TheGoldGlowOfTheBuiltInArtLightsTheMarginBesideTheButton) {
    LauncherApp app = make_record();
    app.textures = ui::make_textures(layer_.upload).textures;
    struct Case {
        const char* id;
        ui::ButtonKind kind;
        gui::Rect rect;
    };
    const Case cases[] = {
        {"sign_in", ui::ButtonKind::button, {{95.0f, 76.0f}, {305.0f, 123.0f}}},
        {"play", ui::ButtonKind::play, {{25.0f, 59.0f}, {375.0f, 141.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto draw = [&] { ui::image_button({app.textures, app.interactive_rects}, c.id, c.rect, c.kind, {}, true); };
        const gui::Point centre = c.rect.center();
        // Six points out from each side, in the middle of that side.
        const gui::Point beside[] = {{c.rect.min.x - 6.0f, centre.y},
                                     {c.rect.max.x + 6.0f, centre.y},
                                     {centre.x, c.rect.min.y - 6.0f},
                                     {centre.x, c.rect.max.y + 6.0f}};
        frames(10, 0.04f, {2.0f, 2.0f}, false, draw);
        std::vector<Rgba> resting;
        for (const gui::Point p : beside) resting.push_back(pixel(static_cast<int>(p.x), static_cast<int>(p.y)));
        frames(10, 0.04f, centre, false, draw);
        for (std::size_t i = 0; i < std::size(beside); ++i) {
            const Rgba lit = pixel(static_cast<int>(beside[i].x), static_cast<int>(beside[i].y));
            // Gold light: red rises most, blue least.
            EXPECT_GE(lit.r - resting[i].r, 40) << "side " << i;
            EXPECT_GE(lit.g - resting[i].g, 30) << "side " << i;
        }
    }
}

}  // namespace
}  // namespace vaelmoor
