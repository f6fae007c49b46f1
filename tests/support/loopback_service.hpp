#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace vaelmoor::test {

// One request as it reached the service.
struct ReceivedRequest {
    std::string method;
    std::string path;  // with the query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The values of every header of that name (any ASCII case), in order.
    std::vector<std::string> header_values(std::string_view name) const;
    // The only value of that header, or "" when it is missing; a header sent
    // twice gives "<repeated>", so a test that expects one value sees it.
    std::string header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

// A loopback server that hands every request, whatever its method and path,
// to one handler (on the server's threads). Each request is recorded before
// it is answered, so once a client has its answer the request is in
// `requests()`. The constructor returns once the service accepts
// connections; the destructor stops it and joins its thread.
class LoopbackService {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    explicit LoopbackService(Handler handler);
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string base_url() const { return server_.base_url(); }
    std::vector<ReceivedRequest> requests() const;

private:
    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    LoopbackServer server_;  // last: it stops before the handler goes
};

// What a request of the launcher must look like: every one carries the
// launcher's user agent once; an empty field of this record is not checked,
// except that no bearer token means no Authorization header at all.
struct ExpectedRequest {
    std::string method;
    std::string path;
    std::string content_type = "";
    std::string body = "";
    std::string bearer_token = "";
};

void expect_request(const ReceivedRequest& request, const ExpectedRequest& expected);

// "http://127.0.0.1:<port>" where nothing listens.
std::string unreachable_loopback_url();

}  // namespace vaelmoor::test
