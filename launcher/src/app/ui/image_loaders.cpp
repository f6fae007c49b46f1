#include "app/ui/image_loaders.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <climits>

#include "app/image.hpp"

namespace vaelmoor::ui {
namespace {

class PngLoader final : public ImageLoader {
public:
    ImageKind kind() const override { return ImageKind::raster; }
    std::optional<gui::RgbaImage> load(std::span<const std::uint8_t> bytes, std::uint32_t,
                                       std::uint32_t) const override {
        auto image = gui::decode_png(bytes);
        if (!image) return std::nullopt;
        return std::move(*image);
    }
};

template <typename T, void (*Free)(T*)>
struct Releaser {
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
void unref_handle(RsvgHandle* handle) { g_object_unref(handle); }

class SvgLoader final : public ImageLoader {
public:
    ImageKind kind() const override { return ImageKind::svg; }
    std::optional<gui::RgbaImage> load(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                       std::uint32_t height) const override {
        if (width == 0 || height == 0 || width > 8192 || height > 8192) return std::nullopt;
        GError* error = nullptr;
        std::unique_ptr<RsvgHandle, Releaser<RsvgHandle, unref_handle>> handle(
            rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
        if (!handle) {
            if (error) g_error_free(error);
            return std::nullopt;
        }
        std::unique_ptr<cairo_surface_t, Releaser<cairo_surface_t, cairo_surface_destroy>> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        std::unique_ptr<cairo_t, Releaser<cairo_t, cairo_destroy>> cairo(cairo_create(surface.get()));
        const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
        const bool drawn = rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &error);
        if (error) g_error_free(error);
        if (!drawn) return std::nullopt;
        cairo_surface_flush(surface.get());

        // Cairo keeps premultiplied ARGB in native-endian 32-bit words.
        gui::RgbaImage image;
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (std::uint32_t y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t argb = row[x];
                const std::uint32_t a = argb >> 24;
                auto* out = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                auto straight = [a](std::uint32_t c) -> std::uint8_t {
                    return a == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
                };
                out[0] = straight((argb >> 16) & 0xFF);
                out[1] = straight((argb >> 8) & 0xFF);
                out[2] = straight(argb & 0xFF);
                out[3] = static_cast<std::uint8_t>(a);
            }
        }
        return image;
    }
};

}  // namespace

std::unique_ptr<ImageLoader> make_png_loader() { return std::make_unique<PngLoader>(); }
std::unique_ptr<ImageLoader> make_svg_loader() { return std::make_unique<SvgLoader>(); }

std::optional<ImageKind> image_kind_of(std::string_view uri) {
    auto ends_with_ci = [&](std::string_view suffix) {
        if (uri.size() < suffix.size()) return false;
        return std::equal(suffix.begin(), suffix.end(), uri.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                          [](char a, char b) { return (a | 0x20) == b; });
    };
    if (ends_with_ci(".svg")) return ImageKind::svg;
    if (ends_with_ci(".png")) return ImageKind::raster;
    return std::nullopt;
}

bool ImageLoaders::has(ImageKind kind) const {
    return std::any_of(loaders_.begin(), loaders_.end(), [kind](const auto& l) { return l->kind() == kind; });
}

void ImageLoaders::install(std::unique_ptr<ImageLoader> loader) { loaders_.push_back(std::move(loader)); }

std::optional<gui::Texture> ImageLoaders::texture(std::string_view uri, std::span<const std::uint8_t> bytes,
                                                  std::uint32_t width, std::uint32_t height,
                                                  const gui::TextureUploader& upload) {
    const auto kind = image_kind_of(uri);
    // Nothing is kept while no loader takes the kind: one may come later.
    if (!kind || !has(*kind)) return std::nullopt;
    // A raster image is the same at every size it is shown at.
    if (*kind == ImageKind::raster) width = height = 0;
    auto key = std::make_tuple(std::string(uri), width, height);
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;

    std::optional<gui::Texture> texture;
    for (const auto& loader : loaders_) {
        if (loader->kind() != *kind) continue;
        if (auto image = loader->load(bytes, width, height); image && upload) {
            texture = upload(*image, gui::TextureOptions{}, gui::Texture{});
            break;
        }
    }
    cache_.emplace(std::move(key), texture);
    return texture;
}

}  // namespace vaelmoor::ui
