// Construction up to the first painted frame, in a real OpenGL context under
// the X server named by DISPLAY: the window icon and the 18 built-in images
// decoded, the fonts baked, the textures and the atlas uploaded, and one
// frame of the screen painted. The counters give each stage's share.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "app/image.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/gui_layer.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/panel.hpp"
#include "app/ui/textures.hpp"
#include "app/window_host.hpp"
#include "embedded/window_icon_png.hpp"

namespace {

using namespace vaelmoor;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One hidden 1280 × 720 window with its OpenGL context for the whole run.
GLFWwindow* window() {
    static GLFWwindow* shared = []() -> GLFWwindow* {
        if (!std::getenv("DISPLAY") || !glfwInit()) return nullptr;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        GLFWwindow* w = glfwCreateWindow(1280, 720, "construction", nullptr, nullptr);
        if (w) glfwMakeContextCurrent(w);
        return w;
    }();
    return shared;
}

gui::TextureUploader gl_upload() {
    return [](const gui::RgbaImage& image, const gui::TextureOptions& options, gui::Texture previous) {
        return gui::upload_texture(image, options, previous);
    };
}

void delete_textures(const ui::Textures& textures);

void ConstructionToFirstFrame(benchmark::State& state) {
    if (!window()) {
        state.SkipWithError("needs an X server in DISPLAY");
        return;
    }
    const auto threads = static_cast<unsigned>(state.range(0));
    const bool beside_fonts = state.range(1) != 0;
    double icon_ms = 0, fonts_ms = 0, images_ms = 0, frame_ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto icon = gui::decode_png({window_icon_png, window_icon_png_size});
        benchmark::DoNotOptimize(icon);
        icon_ms += ms_since(start);

        ImGuiContext* context = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = {1280.0f, 720.0f};
        ImGui_ImplOpenGL3_Init("#version 330 core");
        gui::install_premultiplied_blending();
        ui::GuiLayer layer;
        layer.upload = gl_upload();
        ui::attach_layer(context, &layer);

        // As construction does it: the images decode on other cores while
        // the fonts bake; or one after the other.
        auto stage = Clock::now();
        std::future<std::unique_ptr<ui::DecodedImages>> decoding;
        if (beside_fonts)
            decoding = std::async(std::launch::async, [threads] {
                return std::make_unique<ui::DecodedImages>(ui::builtin_image, threads);
            });
        ui::set_up_fonts(context);
        fonts_ms += ms_since(stage);

        stage = Clock::now();
        auto images = beside_fonts ? decoding.get() : std::make_unique<ui::DecodedImages>(ui::builtin_image, threads);
        const ui::BuiltTextures built = ui::make_textures(layer.upload, *images);
        images.reset();
        images_ms += ms_since(stage);

        // The first frame uploads the atlas and makes the renderer's shaders.
        stage = Clock::now();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ui::begin_panel("screen");
        ui::paint_image(built.textures[ui::TextureId::bg], {{0, 0}, {1280, 720}}, ui::white);
        ui::paint_image(built.textures[ui::TextureId::modal], {{430, 99}, {850, 622}}, ui::white);
        ui::paint_shadowed_text({640, 678}, ui::Anchor::center_center,
                                {ui::FontFamily::ui_bold, 15, {245, 230, 200, 255}}, "Checking for updates...");
        ui::paint_text({430, 158}, ui::Anchor::center_center, {ui::FontFamily::trajan, 19, {240, 222, 180, 255}},
                       "News");
        ui::end_panel();
        ImGui::Render();
        glfwMakeContextCurrent(window());
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window());
        frame_ms += ms_since(stage);

        state.PauseTiming();
        delete_textures(built.textures);
        ImGui_ImplOpenGL3_Shutdown();
        ui::attach_layer(context, nullptr);
        ImGui::DestroyContext(context);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["icon_ms"] = icon_ms / n;
    state.counters["fonts_ms"] = fonts_ms / n;
    state.counters["images_ms"] = images_ms / n;
    state.counters["first_frame_ms"] = frame_ms / n;
}
const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(ConstructionToFirstFrame)
    ->Args({1, 0})
    ->Args({cores, 0})
    ->Args({cores, 1})
    ->ArgNames({"decode_threads", "beside_fonts"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Decoding and recolouring alone, without upload: one thread against all.
void DecodeAndRecolour(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    const gui::TextureUploader discard = [](const gui::RgbaImage& image, const gui::TextureOptions&, gui::Texture) {
        benchmark::DoNotOptimize(image.pixels.data());
        return gui::Texture{1, image.width, image.height, false};
    };
    for (auto _ : state) benchmark::DoNotOptimize(ui::make_textures(discard, ui::builtin_image, threads));
}
BENCHMARK(DecodeAndRecolour)
    ->Arg(1)
    ->Arg(4)
    ->Arg(cores)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Font baking alone with FreeType, at scale 1 and 2: every family at every
// baked size.
void BakeFonts(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    ui::FontSet fonts;
    ImFontAtlas atlas;
    for (auto _ : state) fonts.build(atlas, scale);
    int width = 0, height = 0;
    unsigned char* pixels = nullptr;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    state.counters["atlas_px"] = static_cast<double>(width) * height;
}
BENCHMARK(BakeFonts)->Arg(1)->Arg(2)->ArgName("pixels_per_point")->Unit(benchmark::kMillisecond);

// The same atlas from the bytes baked at build time, as the launcher takes it
// at scale 1 and 2.
void LoadPrebakedFonts(benchmark::State& state) {
    const float scale = static_cast<float>(state.range(0));
    ui::FontSet fonts;
    ImFontAtlas atlas;
    for (auto _ : state) fonts.build(atlas, scale, ui::prebaked_font_atlas(scale));
    if (!fonts.from_prebaked()) state.SkipWithError("the prebaked atlas was refused");
}
BENCHMARK(LoadPrebakedFonts)->Arg(1)->Arg(2)->ArgName("pixels_per_point")->Unit(benchmark::kMillisecond);

void delete_textures(const ui::Textures& textures) {
    // An empty 0 × 0 image frees a texture's storage; the names are few.
    for (const gui::Texture& texture : textures.all()) gui::upload_texture({}, {}, texture);
}

}  // namespace

BENCHMARK_MAIN();
