#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/gui_app.hpp"

namespace vaelmoor::ui {

enum class ImageKind { raster, svg };

// Turns the bytes of one image into pixels. `width` and `height` are the
// size in pixels it is shown at; a raster loader may ignore them.
class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    virtual ImageKind kind() const = 0;
    virtual std::optional<gui::RgbaImage> load(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                               std::uint32_t height) const = 0;
};

// PNG through the launcher's decoder.
std::unique_ptr<ImageLoader> make_png_loader();
// SVG through nanosvg, rendered at the size it is shown at.
std::unique_ptr<ImageLoader> make_svg_loader();

// The images shown by address ("bytes://<name>.svg", "bytes://<name>.png"):
// the kind comes from the name's extension, and each address is turned
// into a texture once per size in pixels.
class ImageLoaders {
public:
    bool has(ImageKind kind) const;
    void install(std::unique_ptr<ImageLoader> loader);

    // The texture for `uri` at `width` × `height` pixels, made from `bytes`
    // on first use and kept; none when no installed loader takes its kind
    // (asked again next time) or the bytes do not decode (tried once per
    // address and size).
    std::optional<gui::Texture> texture(std::string_view uri, std::span<const std::uint8_t> bytes, std::uint32_t width,
                                        std::uint32_t height, const gui::TextureUploader& upload);

    // How many textures the cache holds.
    std::size_t cached() const { return cache_.size(); }

private:
    std::vector<std::unique_ptr<ImageLoader>> loaders_;
    std::map<std::tuple<std::string, std::uint32_t, std::uint32_t>, std::optional<gui::Texture>, std::less<>> cache_;
};

// The kind an address names by its extension, or none.
std::optional<ImageKind> image_kind_of(std::string_view uri);

}  // namespace vaelmoor::ui
