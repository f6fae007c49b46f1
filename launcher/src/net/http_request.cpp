// Request building around the transfer: client settings, the builder
// steps, the form encoding and the whole-body send.
#include <algorithm>

#include "net/http_client.hpp"
#include "net/http_transfer.hpp"

namespace vaelmoor {

HttpClient::HttpClient(std::shared_ptr<detail::HttpClientState> state) : state_(std::move(state)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

HttpClientBuilder& HttpClientBuilder::default_header(std::string name, std::string value) {
    put_header(default_headers_, std::move(name), std::move(value));
    return *this;
}

std::expected<HttpClient, std::string> HttpClientBuilder::build() const {
    auto state = detail::open_client_state(timeouts_, default_headers_);
    if (!state) return std::unexpected(state.error());
    return HttpRequestAccess::client_from(std::move(*state));
}

HttpClientBuilder& set_launcher_user_agent(HttpClientBuilder& builder) {
    return builder.default_header("User-Agent", std::string(launcher_user_agent));
}

namespace {
std::expected<HttpClient, std::string> build_with(HttpTimeouts timeouts) {
    HttpClientBuilder builder(timeouts);
    return set_launcher_user_agent(builder).build();
}

bool has_control_character(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 32 && u != '\t') || u == 127;
    });
}
}  // namespace

std::expected<HttpClient, std::string> build_http_client() { return build_with(account_http_timeouts); }
std::expected<HttpClient, std::string> build_update_http_client() { return build_with(update_http_timeouts); }

void HttpRequest::set_header(std::string name, std::string value) {
    put_header(headers_, std::move(name), std::move(value));
}

HttpRequest new_request(const HttpClient& client, std::string method, std::string_view url) {
    HttpRequest request = HttpRequestAccess::make(client, std::move(method), std::string(url));
    if (auto problem = detail::url_problem(url))
        HttpRequestAccess::fail(request, "builder error: invalid URL: " + *problem);
    return request;
}

HttpRequest with_bearer_token(HttpRequest request, std::string_view token) {
    if (request.failed()) return request;
    if (has_control_character(token)) {
        HttpRequestAccess::fail(request, "builder error: the bearer token holds a control character");
        return request;
    }
    HttpRequestAccess::set_header(request, "Authorization", "Bearer " + std::string(token));
    return request;
}

HttpRequest with_json_content_type(HttpRequest request) {
    if (request.failed()) return request;
    HttpRequestAccess::set_header(request, "Content-Type", "application/json");
    return request;
}

HttpRequest with_body_text(HttpRequest request, std::string text) {
    if (request.failed()) return request;
    HttpRequestAccess::set_body(request, std::move(text));
    return request;
}

std::string form_urlencode(const FormFields& fields) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    auto encode = [&out](std::string_view text) {
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '*' || c == '-' ||
                c == '.' || c == '_') {
                out.push_back(c);
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(hex[u >> 4]);
                out.push_back(hex[u & 0xF]);
            }
        }
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back('&');
        encode(fields[i].first);
        out.push_back('=');
        encode(fields[i].second);
    }
    return out;
}

HttpRequest with_form_body(HttpRequest request, const FormFields& fields) {
    if (request.failed()) return request;
    HttpRequestAccess::set_body(request, form_urlencode(fields));
    HttpRequestAccess::set_header(request, "Content-Type", "application/x-www-form-urlencoded");
    return request;
}

std::optional<std::string_view> HttpResponseHead::header(std::string_view name) const {
    return find_header(headers, name);
}

std::expected<std::string, std::string> HttpResponse::text() const {
    if (body_error) return std::unexpected(*body_error);
    return body;
}

std::expected<HttpResponse, std::string> send(HttpRequest request, const BodyReading& reading) {
    HttpResponse response;
    std::optional<std::string> too_large;
    const auto refuse_size = [&] {
        const std::size_t mb = reading.max_bytes / 1048576;
        too_large = "response body larger than " +
                    (mb > 0 ? std::to_string(mb) + " MB" : std::to_string(reading.max_bytes) + " bytes");
        return BodyFlow::stop;
    };
    HttpStreamHandlers handlers;
    handlers.on_head = [&](const HttpResponseHead& head) {
        if (!head.success() && !reading.read_refused) return BodyFlow::stop;
        if (head.content_length && *head.content_length > reading.max_bytes) return refuse_size();
        return BodyFlow::go_on;
    };
    handlers.on_piece = [&](std::string_view piece) {
        if (piece.size() > reading.max_bytes - response.body.size()) return refuse_size();
        response.body.append(piece);
        return BodyFlow::go_on;
    };
    auto result = send_streaming(std::move(request), handlers);
    if (!result) return std::unexpected(result.error());
    static_cast<HttpResponseHead&>(response) = std::move(result->head);
    response.body_error = too_large ? std::move(too_large) : std::move(result->body_error);
    return response;
}

}  // namespace vaelmoor
