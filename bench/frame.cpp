// The frame's own CPU time, without a renderer: the per-frame update and the
// main screen of a signed-in record with the news and the update finished,
// through Dear ImGui up to its draw lists; and the background's Lanczos
// rebuild at display scales 1 and 2.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/launcher_app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/gui_layer.hpp"
#include "app/ui/lanczos.hpp"
#include "app/ui/textures.hpp"

namespace {

using namespace vaelmoor;

// The frame as the window host gives it, with nothing behind the commands.
class QuietFrame final : public gui::Frame {
public:
    explicit QuietFrame(ImGuiContext* gui) : gui_(gui) {}
    const gui::FrameInput& input() const override { return input_; }
    ImGuiContext* gui() const override { return gui_; }
    // Dropped, because the benchmark loop starts each frame itself and never waits for a requested
    // one.
    void request_frame_after(std::chrono::milliseconds) override {}
    std::optional<gui::Rect> outer_rect() const override { return gui::Rect{{0, 0}, {1280, 720}}; }
    bool minimized() const override { return false; }
    void set_outer_position(gui::Point) override {}
    void minimize() override {}
    void close() override {}
    // Nothing is uploaded: a texture being replaced keeps its id and a new one gets 1, so the
    // result is never id 0, which stands for no texture here.
    gui::Texture load_texture(const gui::RgbaImage& image, const gui::TextureOptions& options,
                              gui::Texture previous) override {
        return {previous.id ? previous.id : 1u, image.width, image.height, options.premultiplied};
    }
    // Public so that the benchmark can set the pointer and the time between frames; the app sees
    // them through input().
    gui::FrameInput input_;

private:
    ImGuiContext* gui_;
};

// Fonts, textures and app state are set up once before the loop, so the timing covers only
// NewFrame, the app's update and Render.
void FrameUpdateAndMainScreen(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1280.0f, 720.0f};
    io.DeltaTime = 1.0f / 30.0f;
    ui::GuiLayer layer;
    unsigned next = 1;
    // Ids count up from 1, as 0 means there is no previous texture. The lambda holds a reference
    // to next, which must outlive its last call.
    layer.upload = [&next](const gui::RgbaImage& image, const gui::TextureOptions& options, gui::Texture previous) {
        return gui::Texture{previous.id ? previous.id : next++, image.width, image.height, options.premultiplied};
    };
    ui::attach_layer(context, &layer);
    ui::set_up_fonts(context);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // With no renderer backend to do it, this call builds the font atlas that NewFrame needs; the
    // pixels themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    auto [sender, receiver] = make_auth_event_channel();
    LauncherApp app(std::move(sender), std::move(receiver));
    ui::BuiltTextures built = ui::make_textures(layer.upload);
    app.textures = built.textures;
    app.background.image = std::move(built.bg_image);
    app.update_status = make_update_status();
    app.update_status->write([](UpdateStatus& s) {
        s.finished = true;
        s.working = false;
        s.progress = 1.0f;
        s.status_text = "Ready to play!";
    });
    app.auth_state.value = AuthState::SignedIn{"Aldric Vane"};
    app.access_token = "access";

    QuietFrame frame(context);
    frame.input_.pointer = gui::Point{400.0f, 400.0f};
    double time = 0.0;
    for (auto _ : state) {
        // Dear ImGui and the app read the pointer from different places, so both are given the
        // same point.
        io.MousePos = {400.0f, 400.0f};
        ImGui::NewFrame();
        // Simulated time, in step with DeltaTime: 30 iterations advance the app by one second
        // however fast they run.
        time += 1.0 / 30.0;
        frame.input_.time = time;
        app.update(frame);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    // The layer is a local object, so the context lets go of it before either is destroyed.
    ui::attach_layer(context, nullptr);
    ImGui::DestroyContext(context);
}
BENCHMARK(FrameUpdateAndMainScreen)->Unit(benchmark::kMicrosecond);

void LanczosBackground(benchmark::State& state) {
    // Decoded once outside the loop, so that only the rebuild is timed.
    const gui::RgbaImage bg = ui::decode_png_texture(ui::builtin_image(ui::ImageAsset::bg));
    const auto scale = static_cast<float>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ui::background_for_scale(bg, scale).pixels.data());
    state.counters["source_w"] = bg.width;
    state.counters["source_h"] = bg.height;
}
// Wall time is measured, since the default CPU time would leave out work done on any other thread.
BENCHMARK(LanczosBackground)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
