// cpp-httplib servers with the bind options of our test servers and the
// development backend: a port in use is refused to a second server, and a
// port that a stopped server's closed connections still linger on is not.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/socket.hpp"

namespace vaelmoor {
namespace {

std::unique_ptr<httplib::Server> server_bound_alone() {
    auto server = std::make_unique<httplib::Server>();
    server->set_socket_options([](auto socket) { platform::bind_alone_options(static_cast<std::intptr_t>(socket)); });
    server->Get("/", [](const httplib::Request&, httplib::Response& out) { out.set_content("one", "text/plain"); });
    return server;
}

// One server serving on a port the system picked, until it goes.
class Serving {
public:
    Serving() : port_(server_->bind_to_any_port("127.0.0.1")) {
        if (port_ <= 0) return;
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Serving() { stop(); }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

    int port() const { return server_->is_running() ? port_ : -1; }
    void stop() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::unique_ptr<httplib::Server> server_ = server_bound_alone();
    int port_;
    std::thread thread_;
};

TEST(BindAlone, ASecondServerCannotBindAPortInUse) {
    Serving first;
    ASSERT_GT(first.port(), 0);
    EXPECT_FALSE(server_bound_alone()->bind_to_port("127.0.0.1", first.port()));
    // Every connection still reaches the first.
    httplib::Client client("127.0.0.1", first.port());
    for (int i = 0; i < 8; ++i) {
        const auto answer = client.Get("/");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "one");
    }
}

TEST(BindAlone, APortIsFreeAgainRightAfterItsServerStopped) {
    Serving first;
    const int port = first.port();
    ASSERT_GT(port, 0);
    // The server closes this connection first, so its side lingers.
    httplib::Client client("127.0.0.1", port);
    ASSERT_TRUE(client.Get("/", {{"Connection", "close"}}));
    first.stop();
    EXPECT_TRUE(server_bound_alone()->bind_to_port("127.0.0.1", port));
}

}  // namespace
}  // namespace vaelmoor
