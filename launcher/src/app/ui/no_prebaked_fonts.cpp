#include "app/ui/fonts.hpp"

namespace vaelmoor::ui {

// A cross build cannot run the baker: every scale bakes at start.
std::span<const unsigned char> prebaked_font_atlas(float) { return {}; }

}  // namespace vaelmoor::ui
