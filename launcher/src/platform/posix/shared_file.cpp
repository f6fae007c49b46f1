#include "platform/shared_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_error.hpp"

namespace vaelmoor::platform {

// POSIX opens never lock others out, so sharing needs nothing here.
std::expected<SharedReadFile, std::string> SharedReadFile::open(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    return SharedReadFile(fd);
}

void SharedReadFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::expected<std::size_t, std::string> SharedReadFile::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(system_error_text(errno));
    }
}

}  // namespace vaelmoor::platform
