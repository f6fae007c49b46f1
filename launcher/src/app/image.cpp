#include "app/image.hpp"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace vaelmoor::gui {

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("image too large"));
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        // Some stb builds carry no failure texts.
        return std::unexpected(std::string(reason && *reason ? reason : "the image data cannot be decoded"));
    }
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::memcpy(image.pixels.data(), pixels.get(), image.pixels.size());
    return image;
}

}  // namespace vaelmoor::gui
