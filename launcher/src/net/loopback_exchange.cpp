#include "net/loopback_exchange.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "net/http_client.hpp"

namespace vaelmoor::detail {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t max_chunk_line = 4096;

std::string body_too_large_text() { return "request body larger than " + std::to_string(max_body_bytes) + " bytes"; }

bool is_line_safe(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && !text.empty();
}

}  // namespace

std::string answer_bytes(const LoopbackResponse& answer, bool keep_alive) {
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " ";
    out += http_reason_phrase(answer.status);
    out += "\r\n";
    for (const auto& [name, value] : answer.headers) {
        if (ascii_iequals(name, "Content-Length") || ascii_iequals(name, "Transfer-Encoding") ||
            ascii_iequals(name, "Connection") || !is_line_safe(name) ||
            value.find_first_of("\r\n") != std::string::npos)
            continue;
        out += ascii_iequals(name, "Content-Type") ? std::string("Content-Type") : name;
        out += ": " + value + "\r\n";
    }
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    if (!keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    out += answer.body;
    return out;
}

bool send_all(const platform::Socket& socket, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        auto sent = platform::send_some(socket, bytes);
        if (!sent) return false;
        if (*sent) {
            bytes.remove_prefix(**sent);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return false;
        platform::SocketWait wait{&socket, true};
        if (!platform::wait_for_sockets({&wait, 1}, left)) return false;
    }
    return true;
}

bool send_at_once(const platform::Socket& socket, std::string& bytes) {
    while (!bytes.empty()) {
        auto sent = platform::send_some(socket, bytes);
        if (!sent) return false;
        if (!*sent) return true;
        bytes.erase(0, **sent);
    }
    return true;
}

// Reads more of the body within `deadline`; the error text when none came.
std::optional<std::string> LoopbackExchange::fill(Clock::time_point deadline) {
    char chunk[16 * 1024];
    for (;;) {
        auto received = platform::receive_some(*socket, chunk);
        if (!received) return "request body could not be read: " + received.error();
        if (*received) {
            if (**received == 0) return std::string("request body could not be read: the peer closed");
            input.append(chunk, **received);
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return std::string("request body did not arrive in time");
        platform::SocketWait wait{&*socket, false};
        if (auto waited = platform::wait_for_sockets({&wait, 1}, left); !waited) return waited.error();
    }
}

std::expected<std::string, std::string> LoopbackExchange::read_length(Clock::time_point deadline) {
    if (framing.length > max_body_bytes) return std::unexpected(body_too_large_text());
    const auto length = static_cast<std::size_t>(framing.length);
    while (input.size() < length)
        if (auto error = fill(deadline)) return std::unexpected(*error);
    std::string body = input.substr(0, length);
    input.erase(0, length);
    return body;
}

// One line of a chunked body, without its line end.
std::expected<std::string, std::string> LoopbackExchange::read_line(Clock::time_point deadline) {
    for (;;) {
        if (const auto end = input.find('\n'); end != std::string::npos) {
            std::string line = input.substr(0, end);
            input.erase(0, end + 1);
            if (line.ends_with('\r')) line.pop_back();
            return line;
        }
        if (input.size() > max_chunk_line) return std::unexpected(std::string("malformed chunked request body"));
        if (auto error = fill(deadline)) return std::unexpected(*error);
    }
}

std::expected<std::string, std::string> LoopbackExchange::read_chunked(Clock::time_point deadline) {
    const auto malformed = [] { return std::unexpected(std::string("malformed chunked request body")); };
    std::string body;
    for (;;) {
        auto line = read_line(deadline);
        if (!line) return std::unexpected(line.error());
        const std::string_view size_text = std::string_view(*line).substr(0, line->find(';'));
        std::size_t size = 0;
        if (size_text.empty() || size_text.size() > 8) return malformed();
        for (const char c : size_text) {
            const int digit = hex_digit_value(c);
            if (digit < 0) return malformed();
            size = size * 16 + static_cast<std::size_t>(digit);
        }
        if (size == 0) break;
        if (body.size() + size > max_body_bytes) return std::unexpected(body_too_large_text());
        while (input.size() < size + 2)
            if (auto error = fill(deadline)) return std::unexpected(*error);
        if (input.compare(size, 2, "\r\n") != 0) return malformed();
        body.append(input, 0, size);
        input.erase(0, size + 2);
    }
    // Trailer fields are read and dropped.
    for (;;) {
        auto line = read_line(deadline);
        if (!line) return std::unexpected(line.error());
        if (line->empty()) return body;
    }
}

std::expected<std::string, std::string> LoopbackExchange::read_body() {
    if (framing.kind == BodyFraming::Kind::none) {
        body_done = true;
        return std::string();
    }
    const auto deadline = Clock::now() + body_time;
    // Only now, once whoever answers has looked at the head and wants the
    // body: a peer that waits for this sends nothing before it.
    if (expect_continue && !continue_sent && input.empty()) {
        if (!send_all(*socket, "HTTP/1.1 100 Continue\r\n\r\n", deadline)) {
            keep_alive = false;
            return std::unexpected(std::string("request body could not be read: the peer does not take answers"));
        }
        continue_sent = true;
    }
    auto body = framing.kind == BodyFraming::Kind::length ? read_length(deadline) : read_chunked(deadline);
    if (body)
        body_done = true;
    else
        keep_alive = false;
    return body;
}

std::optional<Connection> LoopbackExchange::answered(const LoopbackResponse& answer) {
    if (!socket) return std::nullopt;
    Connection connection;
    bool keep = keep_alive && !abandoned;
    if (!body_done) {
        // An unread body is skipped on a kept connection when its length
        // is known and the peer is sending it; otherwise the connection
        // ends after the answer.
        const bool waiting_for_continue = expect_continue && !continue_sent && input.empty();
        if (framing.kind != BodyFraming::Kind::length || waiting_for_continue || framing.length > max_body_bytes) {
            keep = false;
        } else {
            const auto buffered = std::min<std::uint64_t>(framing.length, input.size());
            input.erase(0, static_cast<std::size_t>(buffered));
            connection.skip = framing.length - buffered;
        }
    }
    connection.socket = std::move(*socket);
    socket.reset();
    connection.phase = Connection::Phase::writing;
    connection.input = std::move(input);
    connection.output = answer_bytes(answer, keep);
    connection.keep_alive = keep;
    connection.deadline = Clock::now() + answer_time;
    (void)send_at_once(connection.socket, connection.output);
    return connection;
}

}  // namespace vaelmoor::detail
