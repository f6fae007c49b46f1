// The background's Lanczos-3 resampling.

#include "app/ui/lanczos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vaelmoor {
namespace {

// Pixels are four bytes each in the order given; a zero width or height gives none.
gui::RgbaImage filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
    gui::RgbaImage image;
    image.width = w;
    image.height = h;
    for (std::uint32_t i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    return image;
}

TEST(Lanczos, AConstantImageStaysConstantShrunkOrGrown) {
    const auto source = filled(167, 94, {200, 120, 40, 255});
    // The sizes cover shrinking, growing, a single pixel, and growing in one direction while
    // shrinking in the other.
    for (auto [w, h] : {std::pair{128u, 72u}, std::pair{256u, 144u}, std::pair{1u, 1u}, std::pair{500u, 3u}}) {
        const auto out = ui::resample_lanczos3(source, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            ASSERT_EQ(out.pixels[i], 200) << w << "x" << h << " at " << i / 4;
            ASSERT_EQ(out.pixels[i + 1], 120);
            ASSERT_EQ(out.pixels[i + 2], 40);
            ASSERT_EQ(out.pixels[i + 3], 255);
        }
    }
}

// The filter written out: L(x) = sinc(x) sinc(x / 3) for |x| < 3, the
// kernel stretched by the shrink factor, target pixel centres mapped onto
// source pixel centres, taps past an edge left out and the rest normalised.
double lanczos(double x) {
    // The formula below would divide zero by zero here; 1 is its limit.
    if (x == 0.0) return 1.0;
    if (std::fabs(x) >= 3.0) return 0.0;
    const double p = std::numbers::pi * x;
    // Both sinc factors multiplied out. At x = 1.5 this is about -0.135, and such negative weights
    // cause the overshoot at sharp edges.
    return 3.0 * std::sin(p) * std::sin(p / 3.0) / (p * p);
}

std::vector<double> expected_row(const std::vector<int>& source, int target) {
    const double scale = static_cast<double>(source.size()) / target;
    // Only shrinking widens the kernel. From 12 pixels to 5 the scale is 2.4, so the kernel
    // reaches 7.2 source pixels to each side; from 12 to 24 it keeps its reach of 3.
    const double stretch = std::max(1.0, scale);
    std::vector<double> out;
    for (int i = 0; i < target; ++i) {
        // Half-pixel offsets align the centres: at scale 0.5 the first target pixel lies at 0.25,
        // a quarter pixel from the first source centre at 0.5.
        const double centre = (i + 0.5) * scale;
        double sum = 0.0, weights = 0.0;
        for (int j = 0; j < static_cast<int>(source.size()); ++j) {
            const double w = lanczos((j + 0.5 - centre) / stretch);
            sum += w * source[j];
            weights += w;
        }
        // Dividing by the weights actually used keeps the brightness at the borders, where part of
        // the kernel has no source pixel. The value stays unrounded for the comparison.
        out.push_back(std::clamp(sum / weights, 0.0, 255.0));
    }
    return out;
}

TEST(Lanczos, AOneDimensionalRowFollowsTheFormula) {
    const std::vector<int> row{0, 0, 0, 255, 255, 0, 0, 30, 90, 160, 220, 250};
    gui::RgbaImage source;
    source.width = static_cast<std::uint32_t>(row.size());
    source.height = 1;
    for (int v : row) source.pixels.insert(source.pixels.end(), {std::uint8_t(v), std::uint8_t(v), 0, 255});

    // Doubling, shrinking, keeping the size and growing by an uneven factor. At 12 the other taps
    // fall on zeros of the kernel, so the row comes back as it was.
    for (int target : {24, 5, 12, 31}) {
        const auto out = ui::resample_lanczos3(source, static_cast<std::uint32_t>(target), 1);
        const auto expected = expected_row(row, target);
        ASSERT_EQ(out.width, static_cast<std::uint32_t>(target));
        for (int i = 0; i < target; ++i) {
            // Rounding to a byte may differ by up to 0.5; the rest allows for float error.
            EXPECT_NEAR(out.pixels[i * 4], expected[i], 0.51) << "target " << target << " pixel " << i;
            EXPECT_EQ(out.pixels[i * 4 + 3], 255);
        }
    }
}

TEST(Lanczos, TheGrowingFilterRingsAtASharpEdgeAndIsClampedThere) {
    // The overshoot beside a step is the sinc filter's own; it stays within bytes.
    const auto row = expected_row({0, 0, 0, 0, 255, 255, 255, 255}, 16);
    // Pixel 6 lies at 3.25 in the source. The bright pixels at distances 1.25 and 2.25 weigh about
    // -0.133 and 0.030, so the sum is negative before clamping.
    EXPECT_EQ(row[6], 0.0);  // the undershoot, clamped
    gui::RgbaImage source;
    source.width = 8;
    source.height = 1;
    for (int v : {0, 0, 0, 0, 255, 255, 255, 255})
        source.pixels.insert(source.pixels.end(), {std::uint8_t(v), 0, 0, 255});
    const auto out = ui::resample_lanczos3(source, 16, 1);
    EXPECT_EQ(out.pixels[6 * 4], 0);
    // Pixel 9 mirrors pixel 6 across the step, so it overshoots by the same amount and stops at
    // 255.
    EXPECT_EQ(out.pixels[9 * 4], 255);
}

TEST(Lanczos, TheBackgroundTakesTheRoundedSizeOfItsScale) {
    const auto source = filled(1672, 941, {10, 20, 30, 255});
    struct Case {
        float scale;
        std::uint32_t width, height;
    };
    // The size follows from the scale and not from the source, whose proportions differ slightly
    // from 1280 by 720. A scale of 0 still gives one pixel.
    for (const Case& c : {Case{1.0f, 1280, 720}, Case{2.0f, 2560, 1440}, Case{1.5f, 1920, 1080}, Case{0.0f, 1, 1}}) {
        const auto out = ui::background_for_scale(source, c.scale);
        EXPECT_EQ(out.width, c.width) << c.scale;
        EXPECT_EQ(out.height, c.height) << c.scale;
        EXPECT_EQ(out.pixels.size(), std::size_t{c.width} * c.height * 4);
    }
}

TEST(Lanczos, TheBackgroundIsCopiedAtItsOwnSizeAndZeroWhenThereIsNone) {
    auto source = filled(1280, 720, {1, 2, 3, 4});
    // One odd pixel exposes a shifted copy, which a uniform image would hide.
    source.pixels[0] = 99;
    EXPECT_EQ(ui::background_for_scale(source, 1.0f).pixels, source.pixels);

    const auto none = ui::background_for_scale({}, 1.0f);
    EXPECT_EQ(none.width, 1280u);
    EXPECT_EQ(none.height, 720u);
    EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 0), 1280 * 720 * 4);
}

}  // namespace
}  // namespace vaelmoor
