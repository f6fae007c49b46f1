#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vaelmoor::platform {

// The variable's value, or none when it is not set. A set but empty variable
// gives an empty text.
std::optional<std::string> get_env(const char* name);

// The process's command-line arguments after the program name, in order.
std::vector<std::string> command_line_arguments();

}  // namespace vaelmoor::platform
