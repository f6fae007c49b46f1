#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace vaelmoor::test {

// A cpp-httplib server on 127.0.0.1 with a port the system chooses, for the
// far side of a test. `routes` sets up its handlers; the server is serving
// when the constructor returns and is stopped and joined by the destructor.
class TestHttpServer {
public:
    explicit TestHttpServer(const std::function<void(httplib::Server&)>& routes);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>".
    std::string base_url() const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace vaelmoor::test
