#pragma once

// The launcher's HTTP client layer: client settings, request building and the
// blocking send, shared by the account calls and the update worker.
//
// Typical account call (every call builds its own client and drops it at the
// end; a client is never shared between operations):
//
//     auto client = build_http_client();
//     if (!client) return std::unexpected(client.error());          // text as it stands
//     auto request = with_body_text(with_json_content_type(
//                        new_request(*client, "POST", base + "/auth/launcher-login")),
//                        body_json);
//     auto response = send(std::move(request));
//     if (!response) return std::unexpected("Network error: " + response.error());
//     if (!response->success())
//         return std::unexpected("... HTTP " + http_status_text(response->status));
//     auto text = response->text();                                 // body or read error
//
// Results are values: `send` gives either an answer (any status, 404 and 500
// included) or the text of a transport error (refused, unresolved, timed out,
// bad address, failed builder). A body that breaks off after the answer's head
// is neither: the answer carries it in `body_error`.
//
// Everything here blocks the calling thread; call it from a job thread, never
// from the frame. Proxies: the Linux transfer (libcurl) honours the usual
// proxy environment variables (http_proxy, https_proxy, all_proxy, no_proxy).
//
// One transfer file talks to the system's HTTP stack (curl_transfer.cpp
// here); the request building and status texts around it are its own.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_header.hpp"

namespace vaelmoor {

inline constexpr std::string_view launcher_user_agent = "OVYXLauncher/0.2.0";

struct HttpTimeouts {
    // Time allowed to open the connection (TCP and TLS).
    std::chrono::milliseconds connect;
    // Time allowed up to the answer's head, and the same again for reading
    // its body.
    std::chrono::milliseconds total;
};

// An account-service or identity-provider answer: a few kilobytes.
inline constexpr std::size_t account_answer_limit = std::size_t{1} << 20;

inline constexpr HttpTimeouts account_http_timeouts{std::chrono::seconds(15), std::chrono::seconds(30)};
inline constexpr HttpTimeouts update_http_timeouts{std::chrono::seconds(30), std::chrono::seconds(600)};

// "401 Unauthorized", "502 Bad Gateway"; a code without a standard reason
// phrase gives "599 <unknown status code>".
std::string http_status_text(int code);

// The standard reason phrase ("Unauthorized"), or "" for a code without one.
std::string_view http_reason_phrase(int code);

// Success is exactly 200 to 299; 1xx and 3xx that reach a caller fail.
constexpr bool is_success_status(int code) { return code >= 200 && code <= 299; }

class HttpClient;

namespace detail {
// The transfer's side of a client; only the transfer knows what it holds.
struct HttpClientState;
}  // namespace detail

// Settings of a client to be built. Redirects are followed (up to 10), only
// http and https are spoken, and TLS is that of the platform.
class HttpClientBuilder {
public:
    explicit HttpClientBuilder(HttpTimeouts timeouts = account_http_timeouts) : timeouts_(timeouts) {}

    HttpClientBuilder& timeouts(HttpTimeouts timeouts) {
        timeouts_ = timeouts;
        return *this;
    }
    // Sent with every request of the client unless the request sets the same
    // header; replaces an earlier default of that name.
    HttpClientBuilder& default_header(std::string name, std::string value);

    const HttpHeaders& default_headers() const { return default_headers_; }
    HttpTimeouts timeouts() const { return timeouts_; }

    // The client, or the transfer's own description of why it cannot be made.
    std::expected<HttpClient, std::string> build() const;

private:
    HttpTimeouts timeouts_;
    HttpHeaders default_headers_;
};

// Puts "OVYXLauncher/0.2.0" into the builder's default headers as User-Agent,
// replacing any earlier value.
HttpClientBuilder& set_launcher_user_agent(HttpClientBuilder& builder);

// A client for one account operation: launcher user agent, 15 s connect,
// 30 s total. The error is the client's own text, without a prefix.
std::expected<HttpClient, std::string> build_http_client();

// The update worker's client for one run: launcher user agent, 30 s connect,
// 600 s total.
std::expected<HttpClient, std::string> build_update_http_client();

// A built client. Movable, not copyable. It keeps its connections open
// between requests. Several threads may send on one client at once, each
// send on a connection of its own.
class HttpClient {
public:
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

private:
    friend class HttpClientBuilder;
    friend struct HttpRequestAccess;
    explicit HttpClient(std::shared_ptr<detail::HttpClientState> state);
    std::shared_ptr<detail::HttpClientState> state_;
};

// A request being built. The steps below take it by value and hand it back,
// so they nest. A step that cannot be applied turns it into a failed builder:
// every later step leaves it as it is, and `send` reports the error without
// anything leaving the machine. The request keeps its client alive.
class HttpRequest {
public:
    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    const HttpHeaders& headers() const { return headers_; }
    const std::optional<std::string>& body() const { return body_; }
    // Set once the builder has failed; the text `send` will report.
    const std::optional<std::string>& error() const { return error_; }
    bool failed() const { return error_.has_value(); }

private:
    friend struct HttpRequestAccess;
    void set_header(std::string name, std::string value);
    void fail(std::string error) {
        if (!error_) error_ = std::move(error);
    }

    std::shared_ptr<detail::HttpClientState> client_;
    std::string method_;
    std::string url_;
    HttpHeaders headers_;
    std::optional<std::string> body_;
    std::optional<std::string> error_;
};

// Starts a request ("GET", "POST", ...). An address that does not parse does
// not fail here: the builder fails, and `send` reports it as its error.
HttpRequest new_request(const HttpClient& client, std::string method, std::string_view url);

// Authorization: "Bearer " and the token. A token holding a control
// character (0-8, 10-31, 127) fails the builder. Header values are never
// logged.
HttpRequest with_bearer_token(HttpRequest request, std::string_view token);

// Content-Type: application/json.
HttpRequest with_json_content_type(HttpRequest request);

// Sets the body, replacing an earlier one.
HttpRequest with_body_text(HttpRequest request, std::string text);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Encodes the pairs in order as application/x-www-form-urlencoded, sets
// that body and its Content-Type.
HttpRequest with_form_body(HttpRequest request, const FormFields& fields);

// "a=1&b=x+y": names and values percent-encoded (upper-case hex), a space as
// "+", only A-Z a-z 0-9 and "*-._" left as they are.
std::string form_urlencode(const FormFields& fields);

// The final answer's head (after any redirects).
struct HttpResponseHead {
    int status = 0;
    HttpHeaders headers;
    // The exact body length when the answer announced one.
    std::optional<std::uint64_t> content_length;

    bool success() const { return is_success_status(status); }
    std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpResponse : HttpResponseHead {
    std::string body;
    // Why the body could not be read to its end (cut connection, time-out);
    // `body` then holds what did arrive.
    std::optional<std::string> body_error;

    // The whole body, or the read error.
    std::expected<std::string, std::string> text() const;
};

// How much of an answer `send` holds in memory. Every limit lies far above
// any real answer: it is there so that a peer streaming without end cannot
// take the player's memory.
struct BodyReading {
    std::size_t max_bytes = account_answer_limit;
    // False: the body of a status outside 200-299 is not read at all (the
    // answer comes back with an empty body).
    bool read_refused = true;
};

// Sends the request and reads the answer into memory. A body above the
// limit, announced or arriving, is not read on: `body_error` then says so,
// as "response body larger than 1 MB". The error is the transport's (or the
// failed builder's) text; callers put their own prefix before it.
std::expected<HttpResponse, std::string> send(HttpRequest request, const BodyReading& reading = {});

enum class BodyFlow { go_on, stop };

// For answers too large to hold: the head first, then the body in pieces of
// at most 65,536 bytes, in order. Either handler may return `stop`, which
// ends the transfer quietly. The handlers run on the sending thread and must
// not use the same client.
struct HttpStreamHandlers {
    std::function<BodyFlow(const HttpResponseHead&)> on_head;
    std::function<BodyFlow(std::string_view piece)> on_piece;
};

struct HttpStreamResult {
    HttpResponseHead head;
    // A handler asked to stop; the rest of the body was not read.
    bool stopped = false;
    // The body broke off; the pieces handed over so far are all there is.
    std::optional<std::string> body_error;
};

// Sends and streams the answer through the handlers. An error means no
// answer arrived (the handlers were not called); an answer whose body breaks
// off comes back with `body_error` set, after `on_head` was called.
std::expected<HttpStreamResult, std::string> send_streaming(HttpRequest request, const HttpStreamHandlers& handlers);

}  // namespace vaelmoor
