#include "platform/crash_dumps.hpp"

#include <sys/prctl.h>

#include <cerrno>

namespace vaelmoor::platform {

std::error_code keep_out_of_crash_dumps() {
    // Also makes /proc/<pid>/mem and ptrace refuse other processes of the
    // same user; exec resets it, so the game client is dumpable as usual.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return {errno, std::system_category()};
    return {};
}

}  // namespace vaelmoor::platform
