#pragma once

// Between the request building (http_request.cpp) and the one transfer file
// that talks to the system's HTTP stack. Not for callers of the client.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace vaelmoor {

namespace detail {

// The transfer's state of a new client with these settings, or the
// transfer's own text of why it cannot be made.
std::expected<std::shared_ptr<HttpClientState>, std::string> open_client_state(HttpTimeouts timeouts,
                                                                               HttpHeaders default_headers);

// Why the transfer will not request `url`: only absolute http and https
// addresses pass. The text is the transfer's.
std::optional<std::string> url_problem(std::string_view url);

}  // namespace detail

// The building steps' and the transfer's way into a request and its client.
struct HttpRequestAccess {
    static HttpRequest make(const HttpClient& client, std::string method, std::string url) {
        HttpRequest request;
        request.client_ = client.state_;
        request.method_ = std::move(method);
        request.url_ = std::move(url);
        return request;
    }
    static HttpClient client_from(std::shared_ptr<detail::HttpClientState> state) {
        return HttpClient(std::move(state));
    }
    static void set_header(HttpRequest& r, std::string name, std::string value) {
        r.set_header(std::move(name), std::move(value));
    }
    static void set_body(HttpRequest& r, std::string body) { r.body_ = std::move(body); }
    static void fail(HttpRequest& r, std::string error) { r.fail(std::move(error)); }
    static const std::shared_ptr<detail::HttpClientState>& client(const HttpRequest& r) { return r.client_; }
};

}  // namespace vaelmoor
