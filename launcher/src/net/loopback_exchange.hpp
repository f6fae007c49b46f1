#pragma once

// The loopback listener's inner parts: a connection while the listener
// thread holds it, and one request on its way between that thread and
// whoever answers it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/loopback_server.hpp"
#include "net/request_head.hpp"
#include "platform/socket.hpp"

namespace vaelmoor::detail {

using Clock = std::chrono::steady_clock;

// Limits of the listener. Its peers are the browser and the game client on
// this machine, which send a request line, a few headers and a small body
// at once; anything slower is cut off, never waited for.
inline constexpr auto head_time =
    std::chrono::seconds(5);  // from the connection (or the last answer) to the end of the head
inline constexpr auto body_time = std::chrono::seconds(5);    // for the whole body
inline constexpr auto answer_time = std::chrono::seconds(5);  // for the peer to take the answer
inline constexpr auto linger_time = std::chrono::seconds(1);  // reading what a closing peer still sends
inline constexpr std::size_t max_body_bytes = 1 << 20;
inline constexpr std::size_t max_lingering_bytes = 1 << 20;

// The answer on the wire. The listener frames the body itself, so framing
// headers of the caller are dropped, and so is a header that could break
// out of its line.
std::string answer_bytes(const LoopbackResponse& answer, bool keep_alive);

// Sends all of `bytes` before `deadline`; false when the peer did not take
// them.
bool send_all(const platform::Socket& socket, std::string_view bytes, Clock::time_point deadline);

// Sends what the socket takes at once; the rest stays in `bytes`. False
// when the peer is gone.
bool send_at_once(const platform::Socket& socket, std::string& bytes);

// A connection in the listener thread's hands: before its request is handed
// over, and again while its answer goes out.
struct Connection {
    enum class Phase { head, writing, skipping, lingering };

    platform::Socket socket;
    Phase phase = Phase::head;
    std::string input;         // received and not yet used
    std::string output;        // the answer still to send
    std::uint64_t skip = 0;    // body bytes to drop before the next head
    bool keep_alive = false;   // after the answer: the next request, or the end
    std::size_t lingered = 0;  // bytes dropped while closing
    Clock::time_point deadline = Clock::now() + head_time;
};

// One request between the listener thread that read its head and whoever
// answers it. The socket travels with it and goes back to the listener
// thread with the answer.
struct LoopbackExchange {
    std::mutex mutex;
    std::weak_ptr<LoopbackServerState> server;
    std::optional<platform::Socket> socket;  // none once answered or abandoned
    std::string input;                       // what arrived after the head
    BodyFraming framing;
    bool expect_continue = false;
    bool continue_sent = false;
    bool keep_alive = false;
    bool body_taken = false;
    bool body_done = false;  // the body is off the stream (or there is none)
    bool abandoned = false;

    std::expected<std::string, std::string> read_body();

    // The connection with its answer, ready for the listener thread; none
    // when it was answered before.
    std::optional<Connection> answered(const LoopbackResponse& answer);

private:
    std::optional<std::string> fill(Clock::time_point deadline);
    std::expected<std::string, std::string> read_length(Clock::time_point deadline);
    std::expected<std::string, std::string> read_line(Clock::time_point deadline);
    std::expected<std::string, std::string> read_chunked(Clock::time_point deadline);
};

}  // namespace vaelmoor::detail
