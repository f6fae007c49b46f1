#include "support/private_network.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vaelmoor::test {

std::expected<void, std::string> enter_private_network() {
    if (::unshare(CLONE_NEWNET) != 0)
        return std::unexpected(std::string("unshare(CLONE_NEWNET) failed (end-to-end tests run as root): ") +
                               std::strerror(errno));
    // A new namespace starts with its loopback interface down.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    const int error = errno;
    ::close(fd);
    if (!up) return std::unexpected(std::string("cannot bring up the loopback interface: ") + std::strerror(error));
    return {};
}

}  // namespace vaelmoor::test
