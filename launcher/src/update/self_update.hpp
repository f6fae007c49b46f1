#pragma once

#include <string>

namespace vaelmoor {

// The running executable's file name as UTF-8, or "Vaelmoor.exe" when it
// cannot be obtained. Never fails.
std::string launcher_exe_name();

}  // namespace vaelmoor
