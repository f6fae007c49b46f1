#include "update/self_update.hpp"

#include "platform/executable.hpp"

namespace vaelmoor {

std::string launcher_exe_name() {
    auto path = platform::current_executable_path();
    if (!path || !path->has_filename()) return "Vaelmoor.exe";
    return path->filename().string();
}

}  // namespace vaelmoor
