#pragma once

#include <system_error>

namespace vaelmoor::platform {

// Keeps this process's memory, which holds the refresh token and the ticket
// secret, out of the crash dumps the system would write: on Linux no core
// file and no ptrace by other processes of the same user; on Windows a crash
// ends the process without Windows Error Reporting collecting a dump.
// Programs this process starts are not affected.
std::error_code keep_out_of_crash_dumps();

}  // namespace vaelmoor::platform
