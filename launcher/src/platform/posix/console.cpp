#include "platform/console.hpp"

#include <unistd.h>

#include <cerrno>

namespace vaelmoor::platform {

std::error_code write_stderr(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // No stream at all: a windowed start; the line is dropped.
            if (errno == EBADF) return {};
            return {errno, std::system_category()};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace vaelmoor::platform
