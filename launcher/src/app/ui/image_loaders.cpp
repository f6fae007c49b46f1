#include "app/ui/image_loaders.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// nanosvg's parser and rasteriser are compiled here, their one user.
#define NANOSVG_IMPLEMENTATION
#include <nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvgrast.h>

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

struct SvgImageFree {
    void operator()(NSVGimage* image) const { nsvgDelete(image); }
};
struct SvgRasterizerFree {
    void operator()(NSVGrasterizer* rasterizer) const { nsvgDeleteRasterizer(rasterizer); }
};

// Whether the outermost element gives the document no area: a width, height
// or viewBox extent of zero or less turns its drawing off. The parser would
// take the shapes' bounds in its place.
bool declares_no_area(std::string text) {
    struct Root {
        bool seen = false;
        bool empty = false;
    } root;
    auto on_element = [](void* user, const char* name, const char** attributes) {
        auto& r = *static_cast<Root*>(user);
        if (r.seen) return;
        r.seen = true;
        if (std::strcmp(name, "svg") != 0) return;
        for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
            const std::string_view key = attributes[i];
            const char* value = attributes[i + 1];
            if (key == "width" || key == "height") {
                r.empty = r.empty || std::strtod(value, nullptr) <= 0.0;
            } else if (key == "viewBox") {
                double box[4] = {};
                char* at = const_cast<char*>(value);
                for (double& number : box) {
                    while (*at == ' ' || *at == ',' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
                    number = std::strtod(at, &at);
                }
                r.empty = r.empty || box[2] <= 0.0 || box[3] <= 0.0;
            }
        }
    };
    nsvg__parseXML(text.data(), on_element, nullptr, nullptr, &root);
    return root.empty;
}

class SvgLoader final : public ImageLoader {
public:
    ImageKind kind() const override { return ImageKind::svg; }
    std::optional<gui::RgbaImage> load(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                       std::uint32_t height) const override {
        if (width == 0 || height == 0 || width > 8192 || height > 8192) return std::nullopt;
        // The parser writes into its input and needs it terminated.
        std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (declares_no_area(text)) return std::nullopt;
        std::unique_ptr<NSVGimage, SvgImageFree> document(nsvgParse(text.data(), "px", 96.0f));
        // Bytes that are no SVG parse as a document with nothing in it.
        if (!document || !document->shapes || !(document->width > 0.0f) || !(document->height > 0.0f)) {
            return std::nullopt;
        }
        std::unique_ptr<NSVGrasterizer, SvgRasterizerFree> rasterizer(nsvgCreateRasterizer());
        if (!rasterizer) return std::nullopt;

        // The whole document fits the size it is shown at, centred, its
        // proportions kept.
        const float scale =
            std::min(static_cast<float>(width) / document->width, static_cast<float>(height) / document->height);
        const float dx = (static_cast<float>(width) - document->width * scale) / 2.0f;
        const float dy = (static_cast<float>(height) - document->height * scale) / 2.0f;
        gui::RgbaImage image;
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
        // Straight (not premultiplied) RGBA comes out.
        nsvgRasterize(rasterizer.get(), document.get(), dx, dy, scale, image.pixels.data(), static_cast<int>(width),
                      static_cast<int>(height), static_cast<int>(width) * 4);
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
