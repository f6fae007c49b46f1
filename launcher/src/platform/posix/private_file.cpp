#include "platform/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vaelmoor::platform {
namespace {

std::expected<void, std::string> write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(std::string(std::strerror(errno)));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return std::unexpected(path.string() + " already exists; not replacing it");
        return std::unexpected("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    // The umask may only take bits away; make the mode exact.
    auto written =
        ::fchmod(fd, 0600) == 0 ? write_whole(fd, bytes) : std::unexpected(std::string(std::strerror(errno)));
    if (::close(fd) != 0 && written) written = std::unexpected(std::string(std::strerror(errno)));
    if (!written) return std::unexpected("cannot write " + path.string() + ": " + written.error());
    return {};
}

}  // namespace vaelmoor::platform
