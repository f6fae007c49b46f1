#include "platform/socket.hpp"

// winsock2.h must come before windows.h, which text.hpp brings in.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <vector>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {
namespace {

std::unexpected<std::string> last_error() {
    return std::unexpected(win32::error_text(static_cast<DWORD>(WSAGetLastError())));
}

bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }

SOCKET socket_of(const Socket& socket) { return static_cast<SOCKET>(socket.handle()); }

// Winsock is started once for the process and never stopped: jobs may still
// hold sockets when the process ends.
std::expected<void, std::string> start_winsock() {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) return std::unexpected(win32::error_text(static_cast<DWORD>(result)));
    return {};
}

std::expected<Socket, std::string> new_socket() {
    if (auto started = start_winsock(); !started) return std::unexpected(started.error());
    // Not inherited by the game client or any other child.
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return last_error();
    return Socket::adopt(static_cast<std::intptr_t>(s));
}

std::expected<void, std::string> make_non_blocking(const Socket& socket) {
    u_long on = 1;
    if (ioctlsocket(socket_of(socket), FIONBIO, &on) != 0) return last_error();
    return {};
}

sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A listener on 127.0.0.1 that no other program can take over.
std::expected<Listener, std::string> bound_listener(int backlog) {
    auto socket = new_socket();
    if (!socket) return std::unexpected(socket.error());
    BOOL exclusive = TRUE;
    (void)setsockopt(socket_of(*socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof exclusive);
    sockaddr_in address = loopback_address(0);
    if (bind(socket_of(*socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return last_error();
    if (listen(socket_of(*socket), backlog) != 0) return last_error();
    int length = sizeof address;
    if (getsockname(socket_of(*socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return last_error();
    return Listener{std::move(*socket), ntohs(address.sin_port)};
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) closesocket(static_cast<SOCKET>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

Socket::~Socket() {
    if (handle_ != -1) closesocket(static_cast<SOCKET>(handle_));
}

std::expected<Listener, std::string> listen_on_loopback() {
    auto listener = bound_listener(SOMAXCONN);
    if (!listener) return listener;
    if (auto done = make_non_blocking(listener->socket); !done) return std::unexpected(done.error());
    return listener;
}

std::expected<std::optional<Socket>, std::string> accept_connection(const Socket& listener) {
    for (;;) {
        const SOCKET s = accept(socket_of(listener), nullptr, nullptr);
        if (s != INVALID_SOCKET) {
            // An accepted socket takes its listener's non-blocking mode.
            Socket socket = Socket::adopt(static_cast<std::intptr_t>(s));
            (void)SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
            return std::optional<Socket>(std::move(socket));
        }
        if (WSAGetLastError() == WSAECONNRESET) continue;
        if (would_block()) return std::optional<Socket>();
        return last_error();
    }
}

std::expected<void, std::string> wait_for_sockets(std::span<SocketWait> entries, std::chrono::milliseconds limit) {
    std::vector<WSAPOLLFD> fds(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = socket_of(*entries[i].socket);
        fds[i].events = entries[i].want_write ? POLLWRNORM : POLLRDNORM;
        fds[i].revents = 0;
        entries[i].ready = false;
    }
    const int n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(limit.count()));
    if (n == SOCKET_ERROR) return last_error();
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].ready = fds[i].revents != 0;
    return {};
}

std::expected<std::optional<std::size_t>, std::string> receive_some(const Socket& socket, std::span<char> buffer) {
    const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 1u << 30));
    const int n = recv(socket_of(socket), buffer.data(), wanted, 0);
    if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
    if (would_block()) return std::optional<std::size_t>();
    return last_error();
}

std::expected<std::optional<std::size_t>, std::string> send_some(const Socket& socket, std::string_view bytes) {
    const int wanted = static_cast<int>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const int n = send(socket_of(socket), bytes.data(), wanted, 0);
    if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
    if (would_block()) return std::optional<std::size_t>();
    return last_error();
}

// Windows has no socketpair: a loopback connection through a listener that
// lives only as long as the pairing.
std::expected<WakePair, std::string> make_wake_pair() {
    auto listener = bound_listener(1);
    if (!listener) return std::unexpected(listener.error());
    auto sender = new_socket();
    if (!sender) return std::unexpected(sender.error());
    const sockaddr_in address = loopback_address(listener->port);
    if (connect(socket_of(*sender), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return last_error();
    sockaddr_in own{};
    int own_length = sizeof own;
    if (getsockname(socket_of(*sender), reinterpret_cast<sockaddr*>(&own), &own_length) != 0) return last_error();
    // Another local program may connect first; only our own sender counts.
    Socket receiver;
    for (int tries = 0; tries < 8 && !receiver.open(); ++tries) {
        sockaddr_in peer{};
        int peer_length = sizeof peer;
        const SOCKET accepted = accept(socket_of(listener->socket), reinterpret_cast<sockaddr*>(&peer), &peer_length);
        if (accepted == INVALID_SOCKET) return last_error();
        Socket candidate = Socket::adopt(static_cast<std::intptr_t>(accepted));
        if (peer.sin_port == own.sin_port && peer.sin_addr.s_addr == own.sin_addr.s_addr)
            receiver = std::move(candidate);
    }
    if (!receiver.open()) return std::unexpected(std::string("the wake connection was not our own"));
    const SOCKET accepted = socket_of(receiver);
    (void)SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
    if (auto done = make_non_blocking(*sender); !done) return std::unexpected(done.error());
    if (auto done = make_non_blocking(receiver); !done) return std::unexpected(done.error());
    return WakePair{std::move(*sender), std::move(receiver)};
}

void shut_down_sending(const Socket& socket) { shutdown(socket_of(socket), SD_SEND); }

void bind_alone_options(std::intptr_t handle) {
    // Windows' SO_REUSEADDR would let a second server take a bound port.
    BOOL exclusive = TRUE;
    (void)setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
}

}  // namespace vaelmoor::platform
