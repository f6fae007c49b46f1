#pragma once

#include <string_view>
#include <system_error>

namespace vaelmoor::platform {

// Writes the bytes to the process's standard error stream in one write.
// A process without a standard error stream (a windowed start) succeeds and
// writes nothing; any other failure is returned.
std::error_code write_stderr(std::string_view bytes);

}  // namespace vaelmoor::platform
