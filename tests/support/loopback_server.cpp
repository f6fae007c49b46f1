#include "support/loopback_server.hpp"

#include <chrono>
#include <stdexcept>

#include "platform/socket.hpp"

namespace vaelmoor::test {

std::string SeenRequest::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::LoopbackServer() {
    server_.set_socket_options([](auto socket) { platform::bind_alone_options(static_cast<std::intptr_t>(socket)); });
    // Short keep-alive so that stopping never waits long on an idle client.
    server_.set_keep_alive_timeout(1);
    // Recorded before the answer is written (the logger runs only after it
    // went out), so a caller that has its answer always finds its request.
    server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(seen_mutex_);
        seen_.push_back({req.method, req.target, req.headers, req.body});
    });
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("loopback server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LoopbackServer::stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SeenRequest> LoopbackServer::seen() const {
    std::lock_guard lock(seen_mutex_);
    return seen_;
}

}  // namespace vaelmoor::test
