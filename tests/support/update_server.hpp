#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback_server.hpp"

namespace vaelmoor::test {

// What the server does with one served path.
enum class Fault {
    none,          // the content, with its length
    fail_twice,    // 503 for the first two requests, then the content
    always_404,    // 404 on every request
    wrong_bytes,   // content with its first byte changed
    chunked,       // the content in chunks, with no length announced
    cut_mid_body,  // the length of the content, half of it, then the connection closes
    slow_body,     // the content in five pieces, `slow_piece_delay` apart
    endless,       // the content over and over, chunked, until the client goes
    long_length,   // a length of 1 GiB announced, then the content over and over
};

// A loopback update server. Each base ("primary", "secondary", ...) is a
// folder of the server; paths under it are served as registered, anything
// else gets 404. Paths can be added and changed while it runs.
class UpdateServer {
public:
    UpdateServer();

    // "http://127.0.0.1:<port>/<name>", without a trailing "/".
    std::string base(std::string_view name) const;

    // Serves `content` at base(base_name) + "/" + path.
    void serve(std::string_view base_name, std::string_view path, std::string content, Fault fault = Fault::none);
    // Requests that reached base(base_name) + "/" + path so far.
    int hits(std::string_view base_name, std::string_view path) const;
    // Paths requested, "/<base>/<path>", in order.
    std::vector<std::string> requested_paths() const;
    // The same as the requests' lines spelled them, escapes and all.
    std::vector<std::string> requested_targets() const;

    // Starts counting hits and requested paths afresh.
    void forget_requests();

    void set_slow_piece_delay(std::chrono::milliseconds delay);

private:
    struct Entry {
        std::string content;
        Fault fault = Fault::none;
        int hits = 0;
    };
    void answer(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::vector<std::string> requested_;
    std::vector<std::string> targets_;
    std::chrono::milliseconds slow_piece_delay_{100};
    LoopbackServer server_;
};

}  // namespace vaelmoor::test
