#include "net/loopback_server.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <thread>

#include "net/http_client.hpp"
#include "net/loopback_exchange.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t max_waiting_requests = 256;  // taken by nobody yet
constexpr auto accept_pause = 100ms;               // after the system refused a connection, or while no room is made

}  // namespace

namespace detail {

struct LoopbackServerState : std::enable_shared_from_this<LoopbackServerState> {
    platform::Socket listener;
    platform::WakePair wake;
    LoopbackLimits limits;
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

    // A connection that may make room for a new one: a closing one first,
    // then one that waits for (the rest of) a request head or skips an
    // answered request's body. One with an answer on its way is never
    // shed, and none holds a complete request, which goes to the queue as
    // soon as it is read.
    static std::optional<int> shedding_rank(const Connection& connection) {
        switch (connection.phase) {
            case Connection::Phase::lingering:
                return 0;
            case Connection::Phase::head:
            case Connection::Phase::skipping:
                return 1;
            case Connection::Phase::writing:
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Frees one place. Of the lowest rank the oldest goes (the list is in
    // the order connections came to their phase), so a new connection has
    // the time of the whole limit's turnover to send its request; what the
    // victim has received is read first, so a request that arrived but was
    // not yet read is handed over, not dropped. False when every
    // connection holds work.
    bool make_room() {
        for (;;) {
            auto victim = connections.end();
            std::optional<int> lowest;
            for (auto it = connections.begin(); it != connections.end() && lowest != 0; ++it) {
                const auto rank = shedding_rank(*it);
                if (rank && (!lowest || *rank < *lowest)) {
                    lowest = rank;
                    victim = it;
                }
            }
            if (victim == connections.end()) return false;
            if (*lowest == 0) {
                connections.erase(victim);
                return true;
            }
            const auto before = victim->input.size();
            const auto phase = victim->phase;
            if (!receive(*victim) || !advance(*victim)) {
                // Gone, or its request is now in the queue: room either way.
                connections.erase(victim);
                return true;
            }
            // Nothing new came: it goes. Otherwise it is ranked again.
            if (victim->phase == phase && victim->input.size() == before) {
                connections.erase(victim);
                return true;
            }
        }
    }

    // False when the system refused a connection (out of descriptors, say)
    // or no room could be made: the listener then rests a moment rather than
    // wake this thread again at once, and later peers wait in the system's
    // backlog.
    bool accept_waiting() {
        for (;;) {
            // One past the limit: the connection accepted while every other
            // one held work.
            if (connections.size() > limits.max_connections && !make_room()) return false;
            auto accepted = platform::accept_connection(listener);
            if (!accepted) return false;
            if (!*accepted) return true;
            const bool room = connections.size() < limits.max_connections || make_room();
            Connection connection;
            connection.socket = std::move(**accepted);
            connections.push_back(std::move(connection));
            if (!room) return false;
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

std::expected<LoopbackServer, std::string> start_loopback_server(LoopbackLimits limits) {
    auto listener = platform::listen_on_loopback();
    if (!listener) return std::unexpected(listener.error());
    auto wake = platform::make_wake_pair();
    if (!wake) return std::unexpected(wake.error());
    auto state = std::make_shared<detail::LoopbackServerState>();
    state->listener = std::move(listener->socket);
    state->port = listener->port;
    state->wake = std::move(*wake);
    state->limits = limits;
    // The thread holds the state only through this raw pointer: the server
    // joins it before the state goes.
    detail::LoopbackServerState* raw = state.get();
    state->thread = std::thread([raw] { raw->serve(); });
    return LoopbackServer(std::move(state));
}

}  // namespace vaelmoor
