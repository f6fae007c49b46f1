#include "platform/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vaelmoor::platform {
namespace {

std::unexpected<std::string> last_error() { return std::unexpected(std::string(std::strerror(errno))); }

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

int fd_of(const Socket& socket) { return static_cast<int>(socket.handle()); }

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

Socket::~Socket() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

std::expected<Listener, std::string> listen_on_loopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return last_error();
    Listener listener{Socket::adopt(fd), 0};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return last_error();
    if (::listen(fd, SOMAXCONN) != 0) return last_error();
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return last_error();
    listener.port = ntohs(address.sin_port);
    return listener;
}

std::expected<std::optional<Socket>, std::string> accept_connection(const Socket& listener) {
    for (;;) {
        const int fd = ::accept4(fd_of(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return std::optional<Socket>(Socket::adopt(fd));
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (would_block()) return std::optional<Socket>();
        return last_error();
    }
}

std::expected<void, std::string> wait_for_sockets(std::span<SocketWait> entries, std::chrono::milliseconds limit) {
    std::vector<pollfd> fds(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = fd_of(*entries[i].socket);
        fds[i].events = entries[i].want_write ? POLLOUT : POLLIN;
        entries[i].ready = false;
    }
    const int n = ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
    if (n < 0) {
        if (errno == EINTR) return {};
        return last_error();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].ready = fds[i].revents != 0;
    return {};
}

std::expected<std::optional<std::size_t>, std::string> receive_some(const Socket& socket, std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::recv(fd_of(socket), buffer.data(), buffer.size(), 0);
        if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
        if (errno == EINTR) continue;
        if (would_block()) return std::optional<std::size_t>();
        return last_error();
    }
}

std::expected<std::optional<std::size_t>, std::string> send_some(const Socket& socket, std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::send(fd_of(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
        if (errno == EINTR) continue;
        if (would_block()) return std::optional<std::size_t>();
        return last_error();
    }
}

std::expected<WakePair, std::string> make_wake_pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return last_error();
    return WakePair{Socket::adopt(fds[0]), Socket::adopt(fds[1])};
}

void shut_down_sending(const Socket& socket) { ::shutdown(fd_of(socket), SHUT_WR); }

void bind_alone_options(std::intptr_t handle) {
    // SO_REUSEPORT would let a second server bind beside the first and take
    // half of its connections.
    const int yes = 1;
    (void)::setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace vaelmoor::platform
