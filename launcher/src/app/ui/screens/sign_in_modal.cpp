#include "app/ui/screens/sign_in_modal.hpp"

namespace vaelmoor::ui {

// Draws nothing until the modal itself lands.
void sign_in_modal(LauncherApp&) {}

}  // namespace vaelmoor::ui
