#pragma once

// A small blocking HTTP/1.1 server on 127.0.0.1 with a port the system
// chooses. One thread of its own accepts connections and reads request
// heads, each against a short deadline, so slow or idle peers cannot hold
// up anyone else; whoever owns the server takes the requests one at a time,
// in arrival order, and answers each.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_header.hpp"

namespace vaelmoor {

struct LoopbackResponse {
    int status = 200;
    std::string body;
    HttpHeaders headers;

    // Sets the header, replacing any of the same name in any ASCII case.
    LoopbackResponse with_header(HttpHeader header) &&;
};

namespace detail {
struct LoopbackExchange;
struct LoopbackServerState;
}  // namespace detail

// One received request. Answer it with `respond`; a request dropped without
// an answer gets an empty 500.
class LoopbackRequest {
public:
    LoopbackRequest(LoopbackRequest&&) noexcept;
    LoopbackRequest& operator=(LoopbackRequest&&) noexcept;
    LoopbackRequest(const LoopbackRequest&) = delete;
    LoopbackRequest& operator=(const LoopbackRequest&) = delete;
    ~LoopbackRequest();

    const std::string& method() const { return method_; }
    // Path and query exactly as sent, e.g. "/callback?code=x&state=y".
    const std::string& target() const { return target_; }
    const HttpHeaders& headers() const { return headers_; }
    // Every value of a header whose name equals `name` in any ASCII case,
    // byte for byte as sent, without the white space around it.
    std::vector<std::string_view> header_values(std::string_view name) const;

    // Reads the whole body (at most 1 MiB, within 5 seconds), sending
    // "100 Continue" first when the peer asked for it and waits for it (so a
    // request answered unread never gets one); later calls give the empty
    // text. An error means a malformed, too large or missing body.
    std::expected<std::string, std::string> read_body();

private:
    friend struct detail::LoopbackServerState;
    friend void respond(LoopbackRequest&& request, LoopbackResponse response);
    LoopbackRequest() = default;

    std::string method_;
    std::string target_;
    HttpHeaders headers_;
    std::shared_ptr<detail::LoopbackExchange> exchange_;
};

// A response with `body` as "text/plain; charset=UTF-8"; a later
// `with_header` of "Content-Type" replaces that type.
LoopbackResponse text_response(int status, std::string body);
HttpHeader make_header(std::string name, std::string value);

// Sends the answer and consumes the request. A peer that has gone is not an
// error for anyone here, so nothing is reported.
void respond(LoopbackRequest&& request, LoopbackResponse response);

struct LoopbackLimits {
    // Open connections held at once. At the limit a new connection takes the
    // place of a closing, idle or incomplete one; one that holds a request
    // or an answer is never dropped for it, and while every one does, new
    // connections wait in the system's backlog.
    std::size_t max_connections = 1000;
};

class LoopbackServer {
public:
    LoopbackServer(LoopbackServer&&) noexcept;
    LoopbackServer& operator=(LoopbackServer&&) noexcept;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    // Unbinds; requests still waiting are dropped.
    ~LoopbackServer();

    std::uint16_t port() const;

    // The next request; fails only once the server has stopped serving.
    std::expected<LoopbackRequest, std::string> receive();
    // The next request within `limit`, or none when the time ran out.
    std::expected<std::optional<LoopbackRequest>, std::string> receive_with_timeout(std::chrono::milliseconds limit);

private:
    friend std::expected<LoopbackServer, std::string> start_loopback_server(LoopbackLimits limits);
    explicit LoopbackServer(std::shared_ptr<detail::LoopbackServerState> state);
    std::shared_ptr<detail::LoopbackServerState> state_;
};

// Binds 127.0.0.1 on a port the system chooses, and only there, and starts
// accepting. The error is the system's bind or resolve error.
std::expected<LoopbackServer, std::string> start_loopback_server(LoopbackLimits limits = {});

}  // namespace vaelmoor
