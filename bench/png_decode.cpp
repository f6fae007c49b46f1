// PNG decoding of the 19 built-in images: stb_image (the launcher's decoder)
// against libspng, both to 8-bit RGBA.

#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdint>
#include <span>
#include <vector>

#include "app/image.hpp"
#include "app/ui/textures.hpp"
#include "embedded/window_icon_png.hpp"

namespace {

using namespace vaelmoor;

// The spans only refer to the image bytes and own none of them.
std::vector<std::span<const std::uint8_t>> all_images() {
    std::vector<std::span<const std::uint8_t>> images;
    for (std::size_t a = 0; a < ui::image_asset_count; ++a)
        images.push_back(ui::builtin_image(static_cast<ui::ImageAsset>(a)));
    images.emplace_back(window_icon_png, window_icon_png_size);
    return images;
}

// Returns an empty vector on failure, so callers need no separate error value.
std::vector<std::uint8_t> decode_spng(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return out;
    std::size_t size = 0;
    // The order matters: the size can be asked for only once the context has its input. It is
    // asked for in the same format as the decoding, 4 bytes per pixel, so a 16 x 16 image needs
    // 1024 bytes.
    if (spng_set_png_buffer(ctx, bytes.data(), bytes.size()) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        out.resize(size);
        // Drops the partly filled buffer, so a failed decode does not pass for an image.
        if (spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGBA8, 0) != 0) out.clear();
    }
    spng_ctx_free(ctx);
    return out;
}

// One iteration decodes the whole set, so the time is for all images together.
void StbImage(benchmark::State& state) {
    const auto images = all_images();
    for (auto _ : state)
        for (auto bytes : images) benchmark::DoNotOptimize(gui::decode_png(bytes));
}
BENCHMARK(StbImage)->Unit(benchmark::kMillisecond);

// Each image gets a new context and output buffer, and both are part of the time.
void Libspng(benchmark::State& state) {
    const auto images = all_images();
    for (auto _ : state)
        for (auto bytes : images) benchmark::DoNotOptimize(decode_spng(bytes));
}
BENCHMARK(Libspng)->Unit(benchmark::kMillisecond);

// The two decoders agree, or the comparison means nothing.
void SameImages(benchmark::State& state) {
    const auto images = all_images();
    for (auto _ : state) {
        for (auto bytes : images) {
            auto stb = gui::decode_png(bytes);
            // The test for a missing result comes first, so pixels is read only when there is an
            // image. An empty result from libspng differs from any decoded pixels and is reported
            // as well.
            if (!stb || stb->pixels != decode_spng(bytes)) state.SkipWithError("the decoders disagree");
        }
    }
}
// One pass settles the question; its time is of no interest.
BENCHMARK(SameImages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
