#include <cstdint>
#include <span>

#include "app/ui/textures.hpp"
#include "embedded/image_bg.hpp"
#include "embedded/image_button.hpp"
#include "embedded/image_button_selected.hpp"
#include "embedded/image_button_selected_mask.hpp"
#include "embedded/image_dragon.hpp"
#include "embedded/image_dragon_grey.hpp"
#include "embedded/image_glow_ring.hpp"
#include "embedded/image_glow_round.hpp"
#include "embedded/image_glow_soft.hpp"
#include "embedded/image_header_plate.hpp"
#include "embedded/image_modal.hpp"
#include "embedded/image_play.hpp"
#include "embedded/image_progress_jade.hpp"
#include "embedded/image_scroll_down.hpp"
#include "embedded/image_scroll_thumb.hpp"
#include "embedded/image_scroll_up.hpp"
#include "embedded/image_win_close.hpp"
#include "embedded/image_win_min.hpp"

namespace vaelmoor::ui {

std::span<const std::uint8_t> builtin_image(ImageAsset asset) {
    switch (asset) {
        case ImageAsset::bg:
            return {image_bg, image_bg_size};
        case ImageAsset::button:
            return {image_button, image_button_size};
        case ImageAsset::button_selected:
            return {image_button_selected, image_button_selected_size};
        case ImageAsset::button_selected_mask:
            return {image_button_selected_mask, image_button_selected_mask_size};
        case ImageAsset::play:
            return {image_play, image_play_size};
        case ImageAsset::win_min:
            return {image_win_min, image_win_min_size};
        case ImageAsset::win_close:
            return {image_win_close, image_win_close_size};
        case ImageAsset::scroll_thumb:
            return {image_scroll_thumb, image_scroll_thumb_size};
        case ImageAsset::scroll_up:
            return {image_scroll_up, image_scroll_up_size};
        case ImageAsset::scroll_down:
            return {image_scroll_down, image_scroll_down_size};
        case ImageAsset::header_plate:
            return {image_header_plate, image_header_plate_size};
        case ImageAsset::dragon:
            return {image_dragon, image_dragon_size};
        case ImageAsset::dragon_grey:
            return {image_dragon_grey, image_dragon_grey_size};
        case ImageAsset::progress_jade:
            return {image_progress_jade, image_progress_jade_size};
        case ImageAsset::glow_ring:
            return {image_glow_ring, image_glow_ring_size};
        case ImageAsset::glow_soft:
            return {image_glow_soft, image_glow_soft_size};
        case ImageAsset::glow_round:
            return {image_glow_round, image_glow_round_size};
        case ImageAsset::modal:
            return {image_modal, image_modal_size};
    }
    return {};
}

}  // namespace vaelmoor::ui
