#include "support/raw_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "core/ascii.hpp"

namespace vaelmoor::test {

RawConnection::RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

RawConnection::~RawConnection() { ::close(fd_); }

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string RawConnection::read_until(std::string_view marker) {
    // Each piece is searched once (with the marker's length before it), so
    // a long answer takes time in proportion to its length.
    std::size_t searched = 0;
    while (buffer_.find(marker, searched) == std::string::npos) {
        searched = buffer_.size() > marker.size() ? buffer_.size() - marker.size() : 0;
        char chunk[64 * 1024];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::string taken;
    const std::size_t end = buffer_.find(marker);
    if (end == std::string::npos) {
        taken.swap(buffer_);
    } else {
        taken = buffer_.substr(0, end + marker.size());
        buffer_.erase(0, end + marker.size());
    }
    return taken;
}

std::string RawConnection::read_all() { return read_until(std::string(1, '\0') + "never"); }

bool RawConnection::closed_by_peer() {
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

namespace {

// The bytes waiting to be read on the server's end of a connection, from
// the kernel's table; none while the kernel lists no such connection.
std::optional<unsigned long> unread_at_server(std::uint16_t server_port, std::uint16_t client_port) {
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", server_port);
    std::snprintf(remote, sizeof remote, "0100007F:%04X", client_port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues;
        fields >> slot >> from >> to >> state >> queues;
        if (from == local && to == remote && state == "01")
            return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return std::nullopt;
}

}  // namespace

bool RawConnection::wait_until_read_by(std::uint16_t server_port) const {
    sockaddr_in own{};
    socklen_t length = sizeof own;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &length) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (unread_at_server(server_port, ntohs(own.sin_port)).value_or(1) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

DrippingConnections::DrippingConnections(std::uint16_t port, std::size_t count, const std::string& request_line,
                                         std::chrono::milliseconds interval) {
    for (std::size_t i = 0; i < count; ++i) {
        connections_.push_back(std::make_unique<RawConnection>(port));
        connections_.back()->send(request_line + "\r\n");
    }
    thread_ = std::thread([this, interval] {
        const auto step = std::chrono::milliseconds(10);
        for (int line = 0; !done_; ++line) {
            for (auto& connection : connections_) connection->send("X-Drip-" + std::to_string(line) + ": x\r\n");
            for (auto waited = step; waited <= interval && !done_; waited += step) std::this_thread::sleep_for(step);
        }
    });
}

DrippingConnections::~DrippingConnections() {
    done_ = true;
    thread_.join();
}

RawAnswer parse_answer(std::string_view bytes) {
    RawAnswer answer;
    const std::size_t head_end = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.1 ") || head_end == std::string_view::npos) return answer;
    answer.status = std::stoi(std::string(bytes.substr(9, 3)));
    answer.body = bytes.substr(head_end + 4);
    std::string_view head = bytes.substr(0, head_end);
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        if (const std::size_t colon = line.find(':');
            colon != std::string_view::npos && ascii_iequals(line.substr(0, colon), "Content-Type"))
            answer.content_type = line.substr(colon + 2);
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 2);
    }
    return answer;
}

}  // namespace vaelmoor::test
