/*
 * Finds an asset's embedded bytes by its enum value; a value beyond the table gives an empty span.
 */
#include "app/ui/textures.hpp"
#include "embedded/image_table.hpp"

namespace vaelmoor::ui {

std::span<const std::uint8_t> builtin_image(ImageAsset asset) {
    const auto index = static_cast<std::size_t>(asset);
    return index < image_asset_count ? embedded_images()[index] : std::span<const std::uint8_t>{};
}

}  // namespace vaelmoor::ui
