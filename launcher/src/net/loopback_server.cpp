#include "net/loopback_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace vaelmoor {
namespace {

// Limits of the listener. Its peers are the browser and the game client on
// this machine, which send a request line, a few headers and a small body.
constexpr std::size_t accept_threads = 4;
constexpr std::size_t max_body_bytes = 1 << 20;
constexpr time_t keep_alive_seconds = 2;

}  // namespace

namespace detail {

// One request between the accept thread that parsed it and the thread that
// answers it. The accept thread waits here until the answer is given (or the
// server goes) and writes it after that.
struct LoopbackExchange {
    std::mutex mutex;
    std::condition_variable answered_cv;
    bool answered = false;
    bool abandoned = false;  // the server is going away
    std::optional<LoopbackResponse> response;
    // Set while the accept thread waits with the body still on the socket.
    const httplib::ContentReader* reader = nullptr;
    std::string body;  // the body the server already read, if any
    bool body_taken = false;

    void finish(std::optional<LoopbackResponse> answer) {
        {
            std::lock_guard lock(mutex);
            if (answered) return;
            answered = true;
            response = std::move(answer);
        }
        answered_cv.notify_all();
    }

    void abandon() {
        {
            std::lock_guard lock(mutex);
            abandoned = true;
        }
        answered_cv.notify_all();
    }
};

struct LoopbackServerState {
    httplib::Server http;
    std::thread listener;
    std::uint16_t port = 0;

    std::mutex mutex;
    std::condition_variable arrived_cv;
    std::deque<LoopbackRequest> queue;
    std::vector<std::weak_ptr<LoopbackExchange>> exchanges;  // every request not yet answered
    bool closed = false;

    // Runs on an accept thread: hands the request over and waits for the
    // answer.
    void handle(const httplib::Request& in, httplib::Response& out, const httplib::ContentReader* reader) {
        auto exchange = std::make_shared<LoopbackExchange>();
        exchange->reader = reader;
        if (!reader) exchange->body = in.body;

        LoopbackRequest request;
        request.method_ = in.method;
        request.target_ = in.target;
        for (const auto& [name, value] : in.headers) request.headers_.push_back({name, value});
        request.exchange_ = exchange;
        {
            std::lock_guard lock(mutex);
            if (closed) {
                out.status = 503;
                return;
            }
            std::erase_if(exchanges, [](const auto& weak) { return weak.expired(); });
            exchanges.push_back(exchange);
            queue.push_back(std::move(request));
        }
        arrived_cv.notify_one();

        std::unique_lock lock(exchange->mutex);
        exchange->answered_cv.wait(lock, [&] { return exchange->answered || exchange->abandoned; });
        // An unread body would be taken for the next request on the
        // connection.
        if (reader && !exchange->body_taken) (*reader)([](const char*, std::size_t) { return true; });
        exchange->reader = nullptr;
        if (!exchange->response) {
            out.status = 500;
            return;
        }
        write_response(*exchange->response, out);
    }

    static void write_response(const LoopbackResponse& answer, httplib::Response& out) {
        out.status = answer.status;
        std::optional<std::string> content_type;
        for (const auto& header : answer.headers) {
            if (ascii_iequals(header.name, "Content-Type"))
                content_type = header.value;
            else
                out.set_header(header.name, header.value);
        }
        if (content_type)
            out.set_content(answer.body, *content_type);
        else
            out.body = answer.body;
    }

    void close() {
        std::deque<LoopbackRequest> dropped;
        std::vector<std::weak_ptr<LoopbackExchange>> waiting;
        {
            std::lock_guard lock(mutex);
            closed = true;
            dropped.swap(queue);
            waiting.swap(exchanges);
        }
        arrived_cv.notify_all();
        for (const auto& weak : waiting)
            if (auto exchange = weak.lock()) exchange->abandon();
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

}  // namespace detail

LoopbackRequest::LoopbackRequest(LoopbackRequest&&) noexcept = default;
LoopbackRequest& LoopbackRequest::operator=(LoopbackRequest&& other) noexcept {
    if (this != &other) {
        if (exchange_) exchange_->finish(std::nullopt);
        method_ = std::move(other.method_);
        target_ = std::move(other.target_);
        headers_ = std::move(other.headers_);
        exchange_ = std::move(other.exchange_);
    }
    return *this;
}

LoopbackRequest::~LoopbackRequest() {
    if (exchange_) exchange_->finish(std::nullopt);
}

std::vector<std::string_view> LoopbackRequest::header_values(std::string_view name) const {
    return vaelmoor::header_values(headers_, name);
}

std::expected<std::string, std::string> LoopbackRequest::read_body() {
    if (!exchange_) return std::unexpected(std::string("request already answered"));
    std::lock_guard lock(exchange_->mutex);
    if (exchange_->body_taken) return std::string();
    exchange_->body_taken = true;
    if (exchange_->abandoned) return std::unexpected(std::string("loopback server has stopped"));
    if (!exchange_->reader) return std::move(exchange_->body);
    std::string body;
    bool too_large = false;
    const bool ok = (*exchange_->reader)([&](const char* data, std::size_t length) {
        if (body.size() + length > max_body_bytes) {
            too_large = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (too_large) return std::unexpected("request body larger than " + std::to_string(max_body_bytes) + " bytes");
    if (!ok) return std::unexpected(std::string("request body could not be read"));
    return body;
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
    if (consumed.exchange_) consumed.exchange_->finish(std::move(response));
}

LoopbackServer::LoopbackServer(std::unique_ptr<detail::LoopbackServerState> state) : state_(std::move(state)) {}
LoopbackServer::LoopbackServer(LoopbackServer&&) noexcept = default;
LoopbackServer& LoopbackServer::operator=(LoopbackServer&&) noexcept = default;

LoopbackServer::~LoopbackServer() {
    if (!state_) return;
    state_->close();
    state_->http.stop();
    if (state_->listener.joinable()) state_->listener.join();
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
    auto state = std::make_unique<detail::LoopbackServerState>();
    detail::LoopbackServerState* s = state.get();
    auto& http = s->http;
    http.new_task_queue = [] { return new httplib::ThreadPool(accept_threads); };
    http.set_payload_max_length(max_body_bytes);
    http.set_keep_alive_timeout(keep_alive_seconds);

    // Every method and path goes to the owner; nothing is routed here.
    const std::string any_path = R"([\s\S]*)";
    auto plain = [s](const httplib::Request& in, httplib::Response& out) { s->handle(in, out, nullptr); };
    auto streamed = [s](const httplib::Request& in, httplib::Response& out, const httplib::ContentReader& reader) {
        s->handle(in, out, &reader);
    };
    http.Get(any_path, plain);
    http.Options(any_path, plain);
    http.Post(any_path, plain).Post(any_path, streamed);
    http.Put(any_path, plain).Put(any_path, streamed);
    http.Patch(any_path, plain).Patch(any_path, streamed);
    http.Delete(any_path, plain).Delete(any_path, streamed);
    // The methods the server parses but has no handler kind for.
    http.set_pre_routing_handler([s](const httplib::Request& in, httplib::Response& out) {
        static constexpr std::string_view routed[] = {"GET", "HEAD", "OPTIONS", "POST", "PUT", "PATCH", "DELETE"};
        if (std::ranges::find(routed, in.method) != std::end(routed))
            return httplib::Server::HandlerResponse::Unhandled;
        s->handle(in, out, nullptr);
        return httplib::Server::HandlerResponse::Handled;
    });

    errno = 0;
    const int port = http.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        const int error = errno;
        return std::unexpected(error ? std::string(std::strerror(error)) : std::string("cannot bind 127.0.0.1:0"));
    }
    s->port = static_cast<std::uint16_t>(port);
    s->listener = std::thread([s] {
        s->http.listen_after_bind();
        std::lock_guard lock(s->mutex);
        s->closed = true;
        s->arrived_cv.notify_all();
    });
    // Stopping the server before its loop has begun does nothing, and the
    // loop would then run on, so the server is handed out only once it runs.
    while (!s->http.is_running()) {
        {
            std::lock_guard lock(s->mutex);
            if (s->closed) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return LoopbackServer(std::move(state));
}

}  // namespace vaelmoor
