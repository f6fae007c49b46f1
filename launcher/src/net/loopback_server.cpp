#include "net/loopback_server.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "core/ascii.hpp"
#include "net/http_client.hpp"
#include "net/request_head.hpp"
#include "platform/socket.hpp"

namespace vaelmoor {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Limits of the listener. Its peers are the browser and the game client on
// this machine, which send a request line, a few headers and a small body
// at once; anything slower is cut off, never waited for.
constexpr auto head_time = 5s;    // from the connection (or the last answer) to the end of the head
constexpr auto body_time = 5s;    // for the whole body
constexpr auto answer_time = 5s;  // for the peer to take the answer
constexpr auto linger_time = 1s;  // reading what a closing peer still sends
constexpr std::size_t max_body_bytes = 1 << 20;
constexpr std::size_t max_lingering_bytes = 1 << 20;
constexpr std::size_t max_connections = 1000;
constexpr std::size_t max_waiting_requests = 256;  // taken by nobody yet
constexpr auto accept_pause = 100ms;               // after the system refused a connection
constexpr std::size_t max_chunk_line = 4096;

std::string body_too_large_text() { return "request body larger than " + std::to_string(max_body_bytes) + " bytes"; }

bool is_line_safe(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && !text.empty();
}

// The answer on the wire. The listener frames the body itself, so framing
// headers of the caller are dropped, and so is a header that could break
// out of its line.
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

// Sends all of `bytes` before `deadline`; false when the peer did not take
// them.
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

// Sends what the socket takes at once; the rest stays in `bytes`. False
// when the peer is gone.
bool send_at_once(const platform::Socket& socket, std::string& bytes) {
    while (!bytes.empty()) {
        auto sent = platform::send_some(socket, bytes);
        if (!sent) return false;
        if (!*sent) return true;
        bytes.erase(0, **sent);
    }
    return true;
}

}  // namespace

namespace detail {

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
    Clock::time_point opened = Clock::now();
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

    // Reads more of the body within `deadline`; the error text when none came.
    std::optional<std::string> fill(Clock::time_point deadline) {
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

    std::expected<std::string, std::string> read_length(Clock::time_point deadline) {
        if (framing.length > max_body_bytes) return std::unexpected(body_too_large_text());
        const auto length = static_cast<std::size_t>(framing.length);
        while (input.size() < length)
            if (auto error = fill(deadline)) return std::unexpected(*error);
        std::string body = input.substr(0, length);
        input.erase(0, length);
        return body;
    }

    // One line of a chunked body, without its line end.
    std::expected<std::string, std::string> read_line(Clock::time_point deadline) {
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

    std::expected<std::string, std::string> read_chunked(Clock::time_point deadline) {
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

    std::expected<std::string, std::string> read_body() {
        if (framing.kind == BodyFraming::Kind::none) {
            body_done = true;
            return std::string();
        }
        const auto deadline = Clock::now() + body_time;
        auto body = framing.kind == BodyFraming::Kind::length ? read_length(deadline) : read_chunked(deadline);
        if (body)
            body_done = true;
        else
            keep_alive = false;
        return body;
    }

    // The connection with its answer, ready for the listener thread; none
    // when it was answered before.
    std::optional<Connection> answered(const LoopbackResponse& answer) {
        if (!socket) return std::nullopt;
        Connection connection;
        bool keep = keep_alive && !abandoned;
        if (!body_done) {
            // An unread body is skipped on a kept connection when its length
            // is known and the peer is sending it; otherwise the connection
            // ends after the answer.
            const bool waiting_for_continue = expect_continue && !continue_sent;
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
};

struct LoopbackServerState : std::enable_shared_from_this<LoopbackServerState> {
    platform::Socket listener;
    platform::WakePair wake;
    std::uint16_t port = 0;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable arrived_cv;
    std::deque<LoopbackRequest> queue;
    std::vector<std::weak_ptr<LoopbackExchange>> exchanges;  // handed over, maybe not yet answered
    std::vector<Connection> returned;                        // answered, back for the listener thread
    bool stopping = false;
    bool closed = false;

    // Only this thread touches these.
    std::list<Connection> connections;

    void wake_up() {
        const char byte = 1;
        (void)platform::send_some(wake.sender, std::string_view(&byte, 1));
    }

    // Takes an answered connection back; false once the server is stopping.
    bool take_back(Connection connection) {
        {
            std::lock_guard lock(mutex);
            if (stopping || closed) return false;
            returned.push_back(std::move(connection));
        }
        wake_up();
        return true;
    }

    void hand_over(Connection& connection, RequestHead head, BodyFraming framing, std::size_t head_end) {
        auto exchange = std::make_shared<LoopbackExchange>();
        exchange->server = weak_from_this();
        exchange->input = connection.input.substr(head_end);
        exchange->framing = framing;
        exchange->body_done = framing.kind == BodyFraming::Kind::none;
        exchange->keep_alive = request_keeps_alive(head);
        const auto expect = find_header(head.headers, "Expect");
        exchange->expect_continue = expect && ascii_iequals(*expect, "100-continue");
        if (exchange->expect_continue && !exchange->body_done && exchange->input.empty()) {
            // The peer holds its body back until it hears this.
            std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!send_at_once(connection.socket, interim) || !interim.empty()) return;
            exchange->continue_sent = true;
        }
        exchange->socket = std::move(connection.socket);

        LoopbackRequest request;
        request.method_ = std::move(head.method);
        request.target_ = std::move(head.target);
        request.headers_ = std::move(head.headers);
        request.exchange_ = exchange;
        {
            std::lock_guard lock(mutex);
            std::erase_if(exchanges, [](const auto& weak) { return weak.expired(); });
            exchanges.push_back(exchange);
            queue.push_back(std::move(request));
        }
        arrived_cv.notify_one();
    }

    static void refuse(Connection& connection, int status) {
        connection.input.clear();
        connection.phase = Connection::Phase::writing;
        connection.keep_alive = false;
        connection.output = answer_bytes(text_response(status, std::string(http_reason_phrase(status))), false);
        connection.deadline = Clock::now() + answer_time;
    }

    // After the answer went out: the next request, or the closing.
    static void answer_sent(Connection& connection) {
        if (connection.keep_alive) {
            connection.phase = connection.skip > 0 ? Connection::Phase::skipping : Connection::Phase::head;
            connection.deadline = Clock::now() + (connection.skip > 0 ? body_time : head_time);
        } else {
            platform::shut_down_sending(connection.socket);
            connection.phase = Connection::Phase::lingering;
            connection.input.clear();
            connection.deadline = Clock::now() + linger_time;
        }
    }

    // Uses what has arrived; false when the connection is done with here
    // (handed over or to be closed).
    bool advance(Connection& connection) {
        for (;;) {
            switch (connection.phase) {
                case Connection::Phase::writing:
                    if (!send_at_once(connection.socket, connection.output)) return false;
                    if (!connection.output.empty()) return true;
                    answer_sent(connection);
                    continue;
                case Connection::Phase::lingering:
                    connection.lingered += connection.input.size();
                    connection.input.clear();
                    return connection.lingered <= max_lingering_bytes;
                case Connection::Phase::skipping: {
                    const auto dropped = std::min<std::uint64_t>(connection.skip, connection.input.size());
                    connection.input.erase(0, static_cast<std::size_t>(dropped));
                    connection.skip -= dropped;
                    if (connection.skip > 0) return true;
                    connection.phase = Connection::Phase::head;
                    connection.deadline = Clock::now() + head_time;
                    continue;
                }
                case Connection::Phase::head: {
                    const auto end = find_request_head_end(connection.input);
                    if (!end) {
                        if (connection.input.size() > max_request_head_bytes) {
                            refuse(connection, 431);
                            continue;
                        }
                        return true;
                    }
                    if (*end > max_request_head_bytes) {
                        refuse(connection, 431);
                        continue;
                    }
                    auto head = parse_request_head(std::string_view(connection.input).substr(0, *end));
                    if (!head) {
                        refuse(connection, head.error());
                        continue;
                    }
                    auto framing = request_body_framing(head->headers);
                    if (!framing) {
                        refuse(connection, framing.error());
                        continue;
                    }
                    if (waiting_requests() >= max_waiting_requests) {
                        refuse(connection, 503);
                        continue;
                    }
                    hand_over(connection, std::move(*head), *framing, *end);
                    return false;
                }
            }
        }
    }

    // Reads what has arrived; false when the peer is gone.
    static bool receive(Connection& connection) {
        char chunk[16 * 1024];
        auto received = platform::receive_some(connection.socket, chunk);
        if (!received) return false;
        if (!*received) return true;
        if (**received == 0) return false;
        connection.input.append(chunk, **received);
        return true;
    }

    std::size_t waiting_requests() {
        std::lock_guard lock(mutex);
        return queue.size();
    }

    // False when the system refused a connection (out of descriptors, say):
    // the peer stays in the backlog, and the listener rests a moment rather
    // than wake this thread again at once.
    bool accept_waiting() {
        for (;;) {
            auto accepted = platform::accept_connection(listener);
            if (!accepted) return false;
            if (!*accepted) return true;
            if (connections.size() >= max_connections) {
                // The oldest connection makes room: a flood of new ones can
                // then delay a request by the time it takes to arrive, never
                // shut it out.
                connections.erase(std::ranges::min_element(connections, {}, &Connection::opened));
            }
            Connection connection;
            connection.socket = std::move(**accepted);
            connections.push_back(std::move(connection));
        }
    }

    void serve() {
        std::vector<platform::SocketWait> waits;
        std::vector<std::list<Connection>::iterator> watched;
        char drain[64];
        auto accept_resume = Clock::now();
        for (;;) {
            std::vector<Connection> back;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                back.swap(returned);
            }
            for (auto& connection : back) {
                connections.push_back(std::move(connection));
                if (!advance(connections.back())) connections.pop_back();
            }

            waits.assign({{&wake.receiver, false}});
            watched.clear();
            auto next_deadline = Clock::time_point::max();
            for (auto it = connections.begin(); it != connections.end(); ++it) {
                waits.push_back({&it->socket, it->phase == Connection::Phase::writing});
                watched.push_back(it);
                next_deadline = std::min(next_deadline, it->deadline);
            }
            const bool accepting = Clock::now() >= accept_resume;
            if (accepting)
                waits.push_back({&listener, false});
            else
                next_deadline = std::min(next_deadline, accept_resume);
            auto limit = std::chrono::milliseconds(60'000);
            if (next_deadline != Clock::time_point::max())
                limit = std::clamp(
                    std::chrono::duration_cast<std::chrono::milliseconds>(next_deadline - Clock::now()) + 1ms, 0ms,
                    limit);
            if (!platform::wait_for_sockets(waits, limit)) break;

            if (waits[0].ready)
                while (true) {
                    auto drained = platform::receive_some(wake.receiver, drain);
                    if (!drained || !*drained || **drained == 0) break;
                }
            for (std::size_t i = 0; i < watched.size(); ++i) {
                if (!waits[i + 1].ready) continue;
                Connection& connection = *watched[i];
                const bool keep = connection.phase == Connection::Phase::writing
                                      ? advance(connection)
                                      : receive(connection) && advance(connection);
                if (!keep) connections.erase(watched[i]);
            }
            const auto now = Clock::now();
            std::erase_if(connections, [now](const Connection& c) { return c.deadline <= now; });
            if (accepting && waits.back().ready && !accept_waiting()) accept_resume = Clock::now() + accept_pause;
        }
        std::lock_guard lock(mutex);
        closed = true;
        arrived_cv.notify_all();
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake_up();
        if (thread.joinable()) thread.join();
        connections.clear();
        std::deque<LoopbackRequest> dropped;
        std::vector<std::weak_ptr<LoopbackExchange>> waiting;
        std::vector<Connection> answered;
        {
            std::lock_guard lock(mutex);
            closed = true;
            dropped.swap(queue);
            waiting.swap(exchanges);
            answered.swap(returned);
        }
        arrived_cv.notify_all();
        // Requests never taken get the unanswered 500 as they go.
        dropped.clear();
        for (const auto& weak : waiting) {
            auto exchange = weak.lock();
            if (!exchange) continue;
            std::lock_guard lock(exchange->mutex);
            if (exchange->socket) {
                const std::string bytes = answer_bytes(LoopbackResponse{500, {}, {}}, false);
                (void)send_all(*exchange->socket, bytes, Clock::now() + 100ms);
                exchange->socket.reset();
            }
            exchange->abandoned = true;
        }
    }

    std::expected<std::optional<LoopbackRequest>, std::string> take(std::optional<std::chrono::milliseconds> limit) {
        std::unique_lock lock(mutex);
        auto ready = [&] { return !queue.empty() || closed; };
        if (limit)
            arrived_cv.wait_for(lock, *limit, ready);
        else
            arrived_cv.wait(lock, ready);
        if (!queue.empty()) {
            LoopbackRequest request = std::move(queue.front());
            queue.pop_front();
            return std::optional<LoopbackRequest>(std::move(request));
        }
        if (closed)
            return std::unexpected(std::string("loopback server on 127.0.0.1:") + std::to_string(port) +
                                   " has stopped");
        return std::optional<LoopbackRequest>();
    }
};

namespace {

void finish(LoopbackExchange& exchange, const LoopbackResponse& answer) {
    std::optional<Connection> connection;
    {
        std::lock_guard lock(exchange.mutex);
        connection = exchange.answered(answer);
    }
    if (!connection) return;
    // Without a listener thread the connection closes here, after what the
    // socket took at once.
    if (auto server = exchange.server.lock()) (void)server->take_back(std::move(*connection));
}

}  // namespace

}  // namespace detail

LoopbackRequest::LoopbackRequest(LoopbackRequest&&) noexcept = default;
LoopbackRequest& LoopbackRequest::operator=(LoopbackRequest&& other) noexcept {
    if (this != &other) {
        if (exchange_) detail::finish(*exchange_, LoopbackResponse{500, {}, {}});
        method_ = std::move(other.method_);
        target_ = std::move(other.target_);
        headers_ = std::move(other.headers_);
        exchange_ = std::move(other.exchange_);
    }
    return *this;
}

LoopbackRequest::~LoopbackRequest() {
    if (exchange_) detail::finish(*exchange_, LoopbackResponse{500, {}, {}});
}

std::vector<std::string_view> LoopbackRequest::header_values(std::string_view name) const {
    return vaelmoor::header_values(headers_, name);
}

std::expected<std::string, std::string> LoopbackRequest::read_body() {
    if (!exchange_) return std::unexpected(std::string("request already answered"));
    std::lock_guard lock(exchange_->mutex);
    if (exchange_->body_taken) return std::string();
    exchange_->body_taken = true;
    if (exchange_->abandoned || !exchange_->socket) return std::unexpected(std::string("loopback server has stopped"));
    return exchange_->read_body();
}

LoopbackResponse LoopbackResponse::with_header(HttpHeader header) && {
    put_header(headers, std::move(header.name), std::move(header.value));
    return std::move(*this);
}

LoopbackResponse text_response(int status, std::string body) {
    return LoopbackResponse{status, std::move(body), {make_header("Content-Type", "text/plain; charset=UTF-8")}};
}

HttpHeader make_header(std::string name, std::string value) { return {std::move(name), std::move(value)}; }

void respond(LoopbackRequest&& request, LoopbackResponse response) {
    LoopbackRequest consumed = std::move(request);
    if (auto exchange = std::move(consumed.exchange_)) detail::finish(*exchange, response);
}

LoopbackServer::LoopbackServer(std::shared_ptr<detail::LoopbackServerState> state) : state_(std::move(state)) {}
LoopbackServer::LoopbackServer(LoopbackServer&&) noexcept = default;
LoopbackServer& LoopbackServer::operator=(LoopbackServer&&) noexcept = default;

LoopbackServer::~LoopbackServer() {
    if (state_) state_->stop();
}

std::uint16_t LoopbackServer::port() const { return state_->port; }

std::expected<LoopbackRequest, std::string> LoopbackServer::receive() {
    auto taken = state_->take(std::nullopt);
    if (!taken) return std::unexpected(taken.error());
    return std::move(**taken);
}

std::expected<std::optional<LoopbackRequest>, std::string> LoopbackServer::receive_with_timeout(
    std::chrono::milliseconds limit) {
    return state_->take(limit);
}

std::expected<LoopbackServer, std::string> start_loopback_server() {
    auto listener = platform::listen_on_loopback();
    if (!listener) return std::unexpected(listener.error());
    auto wake = platform::make_wake_pair();
    if (!wake) return std::unexpected(wake.error());
    auto state = std::make_shared<detail::LoopbackServerState>();
    state->listener = std::move(listener->socket);
    state->port = listener->port;
    state->wake = std::move(*wake);
    // The thread holds the state only through this raw pointer: the server
    // joins it before the state goes.
    detail::LoopbackServerState* raw = state.get();
    state->thread = std::thread([raw] { raw->serve(); });
    return LoopbackServer(std::move(state));
}

}  // namespace vaelmoor
