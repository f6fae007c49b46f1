// The transfer of the Windows build: the one file that talks to WinHTTP. TLS
// is the system's Secure Channel; the proxy is the system's.

#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <algorithm>
#include <charconv>

#include "net/http_transfer.hpp"
#include "platform/win32/text.hpp"

namespace vaelmoor {

namespace {

using Clock = std::chrono::steady_clock;
using platform::win32::to_utf8;
using platform::win32::to_wide;

class Internet {
public:
    Internet() = default;
    explicit Internet(HINTERNET handle) : handle_(handle) {}
    Internet(Internet&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Internet& operator=(Internet&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Internet() {
        if (handle_) WinHttpCloseHandle(handle_);
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_ = nullptr;
};

// WinHTTP's own text of its error codes lives in winhttp.dll.
std::string winhttp_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view message(buffer ? buffer : L"", length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L'.'))
        message.remove_suffix(1);
    std::string text = message.empty() ? "WinHTTP error" : to_utf8(message);
    if (buffer) LocalFree(buffer);
    return text + " (winhttp error " + std::to_string(code) + ")";
}

bool is_timeout(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT; }

struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // with the query
    bool secure = false;
};

std::expected<Target, std::string> crack(std::string_view url) {
    // What WinHTTP would let through but a URL never holds unencoded.
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return std::unexpected(std::string("malformed URL: a character that must be percent-encoded"));
    }
    const auto wide = to_wide(url);
    if (!wide) return std::unexpected(std::string("the address is not valid UTF-8 text"));
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide->c_str(), static_cast<DWORD>(wide->size()), 0, &parts))
        return std::unexpected(winhttp_error_text(GetLastError()));
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return std::unexpected("unsupported scheme \"" +
                               to_utf8(std::wstring_view(parts.lpszScheme, parts.dwSchemeLength)) + "\"");
    if (parts.dwHostNameLength == 0) return std::unexpected(std::string("no host name"));
    Target target;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.path.empty()) target.path = L"/";
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return target;
}

constexpr int max_redirects = 10;

bool is_followed_redirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// The address a Location names, seen from the address that answered.
std::string resolve(const std::string& from, std::string_view location) {
    if (location.find("://") != std::string_view::npos) return std::string(location);
    const auto scheme_end = from.find("://");
    const auto authority_end = from.find_first_of("/?#", scheme_end + 3);
    const std::string origin = from.substr(0, authority_end);
    if (location.starts_with("//")) return from.substr(0, scheme_end + 1) + std::string(location);
    if (location.starts_with("/")) return origin + std::string(location);
    std::string path = authority_end == std::string::npos ? "/" : from.substr(authority_end);
    path = path.substr(0, path.find_first_of("?#"));
    return origin + path.substr(0, path.rfind('/') + 1) + std::string(location);
}

}  // namespace

namespace detail {

// A WinHTTP session may serve requests from several threads at once; each
// send makes its own connection and request handles, and the session pools
// the connections underneath.
struct HttpClientState {
    Internet session;
    HttpTimeouts timeouts{};
    HttpHeaders default_headers;
};

std::expected<std::shared_ptr<HttpClientState>, std::string> open_client_state(HttpTimeouts timeouts,
                                                                               HttpHeaders default_headers) {
    auto state = std::make_shared<HttpClientState>();
    // The system's proxy: the automatic one of Windows 8.1 and later (the
    // user's settings, WPAD, a PAC script), else the one netsh configured.
    state->session = Internet(
        WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!state->session)
        state->session = Internet(
            WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!state->session) return std::unexpected(winhttp_error_text(GetLastError()));
    state->timeouts = timeouts;
    state->default_headers = std::move(default_headers);
    return state;
}

std::optional<std::string> url_problem(std::string_view url) {
    auto target = crack(url);
    if (!target) return target.error();
    return std::nullopt;
}

}  // namespace detail

namespace {

// One request's handles and clock.
class Exchange {
public:
    Exchange(const detail::HttpClientState& state, HttpRequest& request)
        : state_(state), request_(request), started_(Clock::now()) {}

    std::expected<HttpStreamResult, std::string> run(const HttpStreamHandlers& handlers) {
        // Redirects are followed here rather than by WinHTTP, which fails on
        // a redirect status without a Location instead of handing it over.
        std::string url = request_.url();
        std::string method = request_.method();
        bool with_body = true;
        HttpStreamResult result;
        for (int hop = 0;; ++hop) {
            auto target = crack(url);
            if (!target) return std::unexpected("builder error: invalid URL: " + target.error());
            if (hop > 0 && (target->host != target_.host || target->port != target_.port)) keep_credentials_ = false;
            target_ = std::move(*target);
            if (auto sent = send(method, with_body); !sent) return std::unexpected(sent.error());
            auto head = read_head(method);
            if (!head) return std::unexpected(head.error());
            const auto location = find_header(head->headers, "Location");
            if (!is_followed_redirect(head->status) || !location) {
                result.head = std::move(*head);
                break;
            }
            if (hop == max_redirects)
                return std::unexpected("Maximum (" + std::to_string(max_redirects) + ") redirects followed");
            url = resolve(url, *location);
            // As browsers do: a 303, and a 301 or 302 after a POST, go on as GET.
            if (head->status == 303 || ((head->status == 301 || head->status == 302) && method == "POST")) {
                if (method != "HEAD") method = "GET";
                with_body = false;
            }
        }
        head_time_ = Clock::now();
        if (handlers.on_head && handlers.on_head(result.head) == BodyFlow::stop) {
            result.stopped = true;
            return result;
        }
        std::vector<char> buffer(65536);
        std::uint64_t received = 0;
        for (;;) {
            const auto left = remaining(head_time_);
            if (left <= std::chrono::milliseconds(0)) {
                result.body_error = "reading the body timed out after " + total_text();
                break;
            }
            set_receive_timeout(left);
            // Waits for what has arrived, so pieces reach the caller as they
            // come rather than once a whole buffer is full.
            DWORD available = 0;
            DWORD got = 0;
            if (!WinHttpQueryDataAvailable(request_handle_.get(), &available) ||
                (available > 0 &&
                 !WinHttpReadData(request_handle_.get(), buffer.data(),
                                  std::min<DWORD>(available, static_cast<DWORD>(buffer.size())), &got))) {
                const DWORD error = GetLastError();
                result.body_error =
                    is_timeout(error) ? "reading the body timed out after " + total_text() : winhttp_error_text(error);
                break;
            }
            if (got == 0) {
                if (result.head.content_length && received < *result.head.content_length)
                    result.body_error = "the connection closed after " + std::to_string(received) + " of " +
                                        std::to_string(*result.head.content_length) + " bytes of the body";
                break;
            }
            received += got;
            if (handlers.on_piece && handlers.on_piece(std::string_view(buffer.data(), got)) == BodyFlow::stop) {
                result.stopped = true;
                break;
            }
        }
        return result;
    }

private:
    std::string total_text() const { return std::to_string(state_.timeouts.total.count()) + " ms"; }

    std::chrono::milliseconds remaining(Clock::time_point from) const {
        return state_.timeouts.total - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
    }

    static int timeout_value(std::chrono::milliseconds ms) {
        return static_cast<int>(std::clamp<long long>(ms.count(), 1, 0x7FFFFFFF));
    }

    void set_receive_timeout(std::chrono::milliseconds ms) {
        DWORD value = static_cast<DWORD>(timeout_value(ms));
        WinHttpSetOption(request_handle_.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &value, sizeof value);
    }

    std::string connect_failure(DWORD error) const {
        const std::string where = to_utf8(target_.host) + " port " + std::to_string(target_.port);
        if (error == ERROR_WINHTTP_NAME_NOT_RESOLVED) return "Could not resolve host: " + to_utf8(target_.host);
        if (error == ERROR_WINHTTP_CANNOT_CONNECT)
            return "Failed to connect to " + where + ": Couldn't connect to server";
        if (is_timeout(error)) {
            const bool connecting = Clock::now() - started_ < state_.timeouts.total;
            return connecting ? "Failed to connect to " + where + " after " +
                                    std::to_string(state_.timeouts.connect.count()) + " ms: connection timed out"
                              : "operation timed out after " + total_text();
        }
        return winhttp_error_text(error);
    }

    std::expected<void, std::string> send(const std::string& method_text, bool with_body) {
        connection_ = Internet(WinHttpConnect(state_.session.get(), target_.host.c_str(), target_.port, 0));
        if (!connection_) return std::unexpected(winhttp_error_text(GetLastError()));
        const auto method = to_wide(method_text);
        if (!method) return std::unexpected(std::string("builder error: the method is not valid text"));
        request_handle_ = Internet(WinHttpOpenRequest(connection_.get(), method->c_str(), target_.path.c_str(), nullptr,
                                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                      target_.secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request_handle_) return std::unexpected(winhttp_error_text(GetLastError()));

        // Redirects count against the one total time.
        const int connect_ms = timeout_value(state_.timeouts.connect);
        const int left_ms = timeout_value(remaining(started_));
        WinHttpSetTimeouts(request_handle_.get(), std::min(connect_ms, left_ms), std::min(connect_ms, left_ms), left_ms,
                           left_ms);
        // The receive time-out does not cover the wait for the answer's head
        // everywhere (Wine); this one does.
        DWORD response_ms = static_cast<DWORD>(left_ms);
        WinHttpSetOption(request_handle_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms,
                         sizeof response_ms);
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request_handle_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

        std::wstring headers;
        auto add = [&headers](const std::string& name, const std::string& value) {
            const auto line = to_wide(name + ": " + value);
            if (!line) return false;
            headers += *line;
            headers += L"\r\n";
            return true;
        };
        bool headers_ok = true;
        for (const auto& [name, value] : state_.default_headers)
            if (!has_header(request_.headers(), name)) headers_ok = headers_ok && add(name, value);
        for (const auto& [name, value] : request_.headers()) {
            // Credentials go to the host they were meant for only.
            if (!keep_credentials_ && (ascii_iequals(name, "Authorization") || ascii_iequals(name, "Cookie"))) continue;
            if (!with_body && ascii_iequals(name, "Content-Type")) continue;
            headers_ok = headers_ok && add(name, value);
        }
        if (!headers_ok) return std::unexpected(std::string("builder error: a header is not valid UTF-8 text"));

        const auto& body = with_body ? request_.body() : no_body_;
        const DWORD body_size = body ? static_cast<DWORD>(body->size()) : 0;
        if (!WinHttpSendRequest(
                request_handle_.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                static_cast<DWORD>(headers.size()), body ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA,
                body_size, body_size, 0))
            return std::unexpected(connect_failure(GetLastError()));
        if (!WinHttpReceiveResponse(request_handle_.get(), nullptr)) {
            const DWORD error = GetLastError();
            if (is_timeout(error)) return std::unexpected("operation timed out after " + total_text());
            return std::unexpected(connect_failure(error));
        }
        return {};
    }

    std::expected<HttpResponseHead, std::string> read_head(const std::string& method) {
        HttpResponseHead head;
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(request_handle_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return std::unexpected(winhttp_error_text(GetLastError()));
        head.status = static_cast<int>(status);

        size = 0;
        WinHttpQueryHeaders(request_handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            nullptr, &size, WINHTTP_NO_HEADER_INDEX);
        std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
        if (size > 0 && WinHttpQueryHeaders(request_handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                            WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
            raw.resize(size / sizeof(wchar_t));
        else
            raw.clear();
        const std::string text = to_utf8(raw);
        std::size_t start = text.find("\r\n");  // past the status line
        while (start != std::string::npos && start + 2 < text.size()) {
            start += 2;
            const std::size_t end = text.find("\r\n", start);
            const std::string_view line =
                std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (const auto colon = line.find(':'); colon != std::string_view::npos) {
                auto trim = [](std::string_view s) {
                    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
                    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
                    return s;
                };
                head.headers.push_back(
                    {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
            }
            start = end;
        }
        const auto encoding = find_header(head.headers, "Transfer-Encoding");
        const auto length = find_header(head.headers, "Content-Length");
        if (length && !encoding && method != "HEAD") {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
            if (error == std::errc() && end == length->data() + length->size()) head.content_length = value;
        }
        return head;
    }

    const detail::HttpClientState& state_;
    HttpRequest& request_;
    Clock::time_point started_;
    Clock::time_point head_time_;
    Target target_;
    Internet connection_;
    Internet request_handle_;
    bool keep_credentials_ = true;
    const std::optional<std::string> no_body_;
};

}  // namespace

std::expected<HttpStreamResult, std::string> send_streaming(HttpRequest request, const HttpStreamHandlers& handlers) {
    if (request.failed()) return std::unexpected(*request.error());
    const auto& state = HttpRequestAccess::client(request);
    Exchange exchange(*state, request);
    return exchange.run(handlers);
}

}  // namespace vaelmoor
