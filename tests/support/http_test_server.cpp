/*
 * Binds the port first, then serves on a background thread while the constructor polls until the
 * server runs, so a test can connect as soon as it has the object.
 */
#include "support/http_test_server.hpp"

#include <chrono>
#include <stdexcept>

namespace vaelmoor::test {

TestHttpServer::TestHttpServer(const std::function<void(httplib::Server&)>& routes) {
    // Handlers go in before the thread exists, so they are never changed while requests are
    // served.
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            server_.stop();
            // The destructor does not run when the constructor throws, and destroying a joinable
            // std::thread would end the process.
            thread_.join();
            throw std::runtime_error("test server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestHttpServer::~TestHttpServer() {
    server_.stop();
    thread_.join();
}

std::string TestHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace vaelmoor::test
