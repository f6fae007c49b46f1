#include "support/raw_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    while (buffer_.find(marker) == std::string::npos) {
        char chunk[4096];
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
