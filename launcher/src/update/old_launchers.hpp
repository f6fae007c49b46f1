#pragma once

// What a self-update leaves behind at the next start: the old executable
// beside the new one, or an installation still started under the old name.

#include <filesystem>
#include <string_view>

namespace vaelmoor {

// Removes "Vaelmoor.exe.old" and "ovyx-launcher.exe.old" left in the
// installation folder by an earlier self-update. A file that exists but cannot
// be removed gets one warning line; nothing stops start-up.
void remove_old_launchers(const std::filesystem::path& install_dir);

// A launcher still running under the old name "ovyx-launcher.exe" (any ASCII
// case) starts the current "Vaelmoor.exe" beside it, when that file is larger
// than 1,000,000 bytes, with this launcher's own arguments, and ends this
// process with exit code 0. Otherwise it returns and start-up goes on.
void hand_over_to_current_launcher(const std::filesystem::path& install_dir, std::string_view own_name);

}  // namespace vaelmoor
