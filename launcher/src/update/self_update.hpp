#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vaelmoor {

// The running executable's file name as UTF-8, or "Vaelmoor.exe" when it
// cannot be obtained. Never fails.
std::string launcher_exe_name();

inline constexpr std::string_view self_update_script_name = "update_launcher.bat";

// The command-interpreter script that swaps in "<exe_name>.update": it waits
// two seconds, keeps the old executable as "<exe_name>.old", moves the new one
// into place, starts it and deletes itself. Eight lines, each ending in a
// line feed. It names its files by their names alone and runs in the
// installation folder (start_self_update starts it there), so it works
// whatever that folder's name holds; a "%" of the name is doubled.
std::string self_update_script(std::string_view exe_name);

// Writes that script for the running launcher to "update_launcher.bat" in
// `install_dir`, replacing any earlier one. Errors are dropped: the restart
// goes ahead either way, and without a script it simply does not happen.
void write_self_update_batch(const std::filesystem::path& install_dir);

// Starts "cmd" "/C" and the script from `install_dir`, found through the
// program search, in its own console, and does not wait for it. Does nothing
// when there is no script; a failed start is dropped.
void start_self_update(const std::filesystem::path& install_dir);

}  // namespace vaelmoor
