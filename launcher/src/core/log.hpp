#pragma once

#include <string_view>

namespace vaelmoor {

// Writes `line` and a line end to the standard error stream as one write, so
// lines from different threads never interleave. The caller puts its own tag
// ("[LAUNCHER]", "[AUTH]", ...) into the text.
void log_stderr(std::string_view line);

}  // namespace vaelmoor
