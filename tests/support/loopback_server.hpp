#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vaelmoor::test {

// What a loopback server saw of one request.
struct SeenRequest {
    std::string method;
    std::string path;  // the request target as sent (absolute through a proxy)
    httplib::Headers headers;
    std::string body;

    std::string header(const std::string& name) const;
};

// A cpp-httplib server on 127.0.0.1 with a port the system picks. Register
// routes on `routes()`, then `start()`, which returns once the server accepts
// connections. The destructor stops it and joins its thread.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return server_; }
    void start();
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string base_url() const;

    // Every request answered so far, in order.
    std::vector<SeenRequest> seen() const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex seen_mutex_;
    std::vector<SeenRequest> seen_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int closed_loopback_port();

}  // namespace vaelmoor::test
