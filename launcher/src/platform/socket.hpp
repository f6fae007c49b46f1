#pragma once

// TCP sockets of the loopback listener: non-blocking, watched with one wait
// over many. Errors are the system's text ("Too many open files").

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vaelmoor::platform {

// One socket, closed when the object goes.
class Socket {
public:
    Socket() = default;
    Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    bool open() const { return handle_ != -1; }
    std::intptr_t handle() const { return handle_; }

    // Adopts a handle of the system's; the implementation's own use.
    static Socket adopt(std::intptr_t handle) {
        Socket socket;
        socket.handle_ = handle;
        return socket;
    }

private:
    std::intptr_t handle_ = -1;
};

struct Listener {
    Socket socket;
    std::uint16_t port = 0;
};

// Listens on 127.0.0.1, and only there, on a port the system chooses.
std::expected<Listener, std::string> listen_on_loopback();

// The next connection waiting on `listener`, or none when none waits.
std::expected<std::optional<Socket>, std::string> accept_connection(const Socket& listener);

struct SocketWait {
    const Socket* socket = nullptr;
    bool want_write = false;  // else: readable, or closed by the peer
    bool ready = false;       // set by wait_for_sockets
};

// Waits until at least one entry is ready or `limit` has passed.
std::expected<void, std::string> wait_for_sockets(std::span<SocketWait> entries, std::chrono::milliseconds limit);

// The bytes that have arrived, at most buffer.size(): a count, 0 once the
// peer has closed, or none when nothing is waiting yet.
std::expected<std::optional<std::size_t>, std::string> receive_some(const Socket& socket, std::span<char> buffer);

// Sends what the system takes at once; none when it takes nothing yet.
std::expected<std::optional<std::size_t>, std::string> send_some(const Socket& socket, std::string_view bytes);

// Two connected sockets for waking a wait: a byte sent on `sender` makes
// `receiver` readable.
struct WakePair {
    Socket sender;
    Socket receiver;
};
std::expected<WakePair, std::string> make_wake_pair();

// Ends the sending direction; the peer reads the end of the stream.
void shut_down_sending(const Socket& socket);

// For a server socket of another library (cpp-httplib) before it binds a
// fixed port: a port that another server holds stays refused, and one left
// behind by an earlier run's closed connections can be bound again.
void bind_alone_options(std::intptr_t handle);

}  // namespace vaelmoor::platform
