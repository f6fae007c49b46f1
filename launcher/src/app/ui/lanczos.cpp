#include "app/ui/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace vaelmoor::ui {
namespace {

constexpr double support = 3.0;

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-12) return 1.0;
    if (x >= support) return 0.0;
    const double p = std::numbers::pi * x;
    return support * std::sin(p) * std::sin(p / support) / (p * p);
}

// The taps of one target pixel: the first source index and its weights,
// which sum to 1.
struct Taps {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// Target pixel i covers source (i + 0.5) × scale; when shrinking, the kernel
// widens by the scale so that every source pixel counts. Taps past an edge
// are dropped and the rest renormalised, so a flat image stays flat.
std::vector<Taps> taps_for(std::uint32_t source, std::uint32_t target) {
    const double scale = static_cast<double>(source) / target;
    const double stretch = std::max(1.0, scale);
    const double reach = support * stretch;
    std::vector<Taps> all(target);
    for (std::uint32_t i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * scale;
        const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - reach + 0.5)));
        const auto hi = static_cast<std::int64_t>(std::min<double>(source, std::floor(centre + reach + 0.5)));
        Taps& taps = all[i];
        taps.first = static_cast<std::uint32_t>(lo);
        double sum = 0.0;
        std::vector<double> w;
        for (std::int64_t j = lo; j < hi; ++j) {
            w.push_back(lanczos3((static_cast<double>(j) + 0.5 - centre) / stretch));
            sum += w.back();
        }
        if (w.empty() || std::fabs(sum) < 1e-12) {  // cannot happen with support 3, kept total
            taps.first = static_cast<std::uint32_t>(std::min<double>(source - 1, std::floor(centre)));
            taps.weights = {1.0f};
            continue;
        }
        for (double v : w) taps.weights.push_back(static_cast<float>(v / sum));
    }
    return all;
}

// The same taps, every list padded with zero weights to one length and
// moved so that it stays inside the source: a fixed-length inner loop.
struct PaddedTaps {
    std::size_t length = 0;
    std::vector<std::uint32_t> first;
    std::vector<float> weights;  // `length` per target pixel
};

PaddedTaps padded(const std::vector<Taps>& taps, std::uint32_t source) {
    PaddedTaps out;
    for (const Taps& t : taps) out.length = std::max(out.length, t.weights.size());
    out.length = std::min<std::size_t>(out.length, source);
    for (const Taps& t : taps) {
        const std::uint32_t start = std::min<std::uint32_t>(t.first, source - static_cast<std::uint32_t>(out.length));
        out.first.push_back(start);
        const std::size_t base = out.weights.size();
        out.weights.resize(base + out.length, 0.0f);
        for (std::size_t k = 0; k < t.weights.size(); ++k) out.weights[base + (t.first - start) + k] = t.weights[k];
    }
    return out;
}

gui::RgbaImage zeros(std::uint32_t width, std::uint32_t height) {
    gui::RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return out;
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Runs body(first, end) over [0, count) in a few bands on their own threads;
// a rebuild is rare and the player waits for it.
template <typename Body>
void in_bands(std::uint32_t count, const Body& body) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const std::uint32_t band = (count + threads - 1) / threads;
    std::vector<std::jthread> workers;
    for (std::uint32_t first = band; first < count; first += band)
        workers.emplace_back([&body, first, end = std::min(count, first + band)] { body(first, end); });
    body(0, std::min(count, band));
}

std::uint32_t scaled_side(float points, float pixels_per_point) {
    const double side = std::round(static_cast<double>(points) * pixels_per_point);
    if (!(side >= 1.0)) return 1;  // also NaN
    return static_cast<std::uint32_t>(std::min(side, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

}  // namespace

gui::RgbaImage resample_lanczos3(const gui::RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    gui::RgbaImage out = zeros(width, height);
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) return out;

    // Each target row is first a weighted sum of whole source rows (a loop
    // the compiler vectorises), kept in one cache-sized row, then filtered
    // along its columns.
    const std::size_t source_row = static_cast<std::size_t>(image.width) * 4;
    const std::vector<Taps> rows = taps_for(image.height, height);
    const PaddedTaps columns = padded(taps_for(image.width, width), image.width);
    in_bands(height, [&](std::uint32_t first, std::uint32_t end) {
        std::vector<float> between(source_row);
        for (std::uint32_t y = first; y < end; ++y) {
            std::fill(between.begin(), between.end(), 0.0f);
            const Taps& taps = rows[y];
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                const float w = taps.weights[k];
                const std::uint8_t* src = &image.pixels[(taps.first + k) * source_row];
                for (std::size_t x = 0; x < source_row; ++x) between[x] += w * static_cast<float>(src[x]);
            }
            std::uint8_t* dst = &out.pixels[static_cast<std::size_t>(y) * width * 4];
            const float* weights = columns.weights.data();
            for (std::uint32_t x = 0; x < width; ++x, weights += columns.length) {
                float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                const float* p = between.data() + static_cast<std::size_t>(columns.first[x]) * 4;
                for (std::size_t k = 0; k < columns.length; ++k, p += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += weights[k] * p[c];
                for (int c = 0; c < 4; ++c) dst[x * 4 + c] = to_byte(sum[c]);
            }
        }
    });
    return out;
}

gui::RgbaImage background_for_scale(const gui::RgbaImage& image, float pixels_per_point) {
    const std::uint32_t width = scaled_side(1280.0f, pixels_per_point);
    const std::uint32_t height = scaled_side(720.0f, pixels_per_point);
    if (image.width == width && image.height == height) return image;
    return resample_lanczos3(image, width, height);
}

}  // namespace vaelmoor::ui
