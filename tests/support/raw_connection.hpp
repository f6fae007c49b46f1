#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vaelmoor::test {

// A plain TCP connection to 127.0.0.1, for request bytes that no HTTP
// library would send. Reads wait at most 10 seconds for each piece.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // False when the bytes could not all be sent (the peer closed).
    bool send(std::string_view bytes);

    // Reads until `marker` has arrived, or the peer closes; the text up to
    // and with the marker, the rest kept for the next read.
    std::string read_until(std::string_view marker);
    // Everything until the peer closes.
    std::string read_all();

    // Waits (up to 10 seconds) for the peer to close, keeping what it still
    // sends for the next read; false when it did not close.
    bool closed_by_peer();

    // Waits (up to 10 seconds) until the server on `server_port` has read
    // everything sent on this connection so far, so that a test goes on
    // only once the server holds it; false when it has not.
    bool wait_until_read_by(std::uint16_t server_port) const;

private:
    int fd_;
    bool connected_ = false;
    std::string buffer_;
};

// Connections that each send `request_line` and then one header line every
// `interval`, never ending their head, until the object goes.
class DrippingConnections {
public:
    DrippingConnections(std::uint16_t port, std::size_t count, const std::string& request_line,
                        std::chrono::milliseconds interval);
    ~DrippingConnections();
    DrippingConnections(const DrippingConnections&) = delete;
    DrippingConnections& operator=(const DrippingConnections&) = delete;

private:
    std::vector<std::unique_ptr<RawConnection>> connections_;
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

// The parts of an HTTP answer that the tests look at.
struct RawAnswer {
    int status = 0;
    std::string content_type;
    std::string body;
};

// Reads one answer that ends with the connection ("Connection: close").
RawAnswer parse_answer(std::string_view bytes);

}  // namespace vaelmoor::test
