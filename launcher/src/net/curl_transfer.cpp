// The transfer of the Linux build: the one file that talks to libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <vector>

#include "net/http_transfer.hpp"

namespace vaelmoor {

namespace detail {

// Sends on one client may run at once from several threads. An easy handle
// serves one send at a time and keeps its connection open afterwards, so
// idle handles wait here for the next send; the name cache and TLS sessions
// are shared between them. Connections are not: libcurl's shared connection
// cache is not safe across threads.
struct HttpClientState {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
    std::mutex idle_mutex;
    std::vector<CURL*> idle;
    HttpTimeouts timeouts{};
    HttpHeaders default_headers;

    HttpClientState() = default;
    HttpClientState(const HttpClientState&) = delete;
    HttpClientState& operator=(const HttpClientState&) = delete;
    ~HttpClientState() {
        // Every easy handle leaves the share before it goes.
        for (CURL* easy : idle) curl_easy_cleanup(easy);
        if (share) curl_share_cleanup(share);
    }

    // An idle handle, or a new one; none when libcurl cannot make one.
    CURL* take_easy() {
        {
            std::lock_guard lock(idle_mutex);
            if (!idle.empty()) {
                CURL* easy = idle.back();
                idle.pop_back();
                return easy;
            }
        }
        return curl_easy_init();
    }

    // Keeps at most a handle per send that may run at once; more are closed.
    void give_back(CURL* easy) {
        {
            std::lock_guard lock(idle_mutex);
            if (idle.size() < max_idle) {
                idle.push_back(easy);
                return;
            }
        }
        curl_easy_cleanup(easy);
    }

    static constexpr std::size_t max_idle = 32;
};

namespace {

std::optional<std::string> global_init_error() {
    static std::once_flag once;
    static CURLcode rc = CURLE_OK;
    std::call_once(once, [] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (rc != CURLE_OK) return std::string(curl_easy_strerror(rc));
    return std::nullopt;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<HttpClientState*>(user)->share_locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<HttpClientState*>(user)->share_locks[data].unlock();
}

}  // namespace

std::expected<std::shared_ptr<HttpClientState>, std::string> open_client_state(HttpTimeouts timeouts,
                                                                               HttpHeaders default_headers) {
    if (auto error = global_init_error()) return std::unexpected(*error);
    auto state = std::make_shared<HttpClientState>();
    state->share = curl_share_init();
    const bool shared = state->share &&
                        curl_share_setopt(state->share, CURLSHOPT_LOCKFUNC, &lock_share) == CURLSHE_OK &&
                        curl_share_setopt(state->share, CURLSHOPT_UNLOCKFUNC, &unlock_share) == CURLSHE_OK &&
                        curl_share_setopt(state->share, CURLSHOPT_USERDATA, state.get()) == CURLSHE_OK &&
                        curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                        curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!shared) return std::unexpected(std::string("failed to initialise the HTTP client"));
    // The first handle is made now, so that a client that cannot send fails
    // to build rather than at its first request.
    CURL* easy = curl_easy_init();
    if (!easy) return std::unexpected(std::string("failed to initialise the HTTP client"));
    state->idle.push_back(easy);
    state->timeouts = timeouts;
    state->default_headers = std::move(default_headers);
    return state;
}

std::optional<std::string> url_problem(std::string_view url) {
    CURLU* handle = curl_url();
    if (!handle) return std::string("out of memory");
    const std::string text(url);
    std::optional<std::string> problem;
    if (const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
        problem = curl_url_strerror(rc);
    } else {
        char* scheme = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            const std::string_view s(scheme);
            if (s != "http" && s != "https") problem = "unsupported scheme \"" + std::string(s) + "\"";
            curl_free(scheme);
        } else {
            problem = "no scheme";
        }
    }
    curl_url_cleanup(handle);
    return problem;
}

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;

class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list_); }
    bool append(const std::string& line) {
        curl_slist* next = curl_slist_append(list_, line.c_str());
        if (!next) return false;
        list_ = next;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// One of the client's easy handles for the length of one send.
class EasyHandle {
public:
    explicit EasyHandle(detail::HttpClientState& state) : state_(state), easy_(state.take_easy()) {}
    ~EasyHandle() {
        if (easy_) state_.give_back(easy_);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return easy_; }

private:
    detail::HttpClientState& state_;
    CURL* easy_;
};

bool is_followed_redirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// What one transfer learns while libcurl runs it.
struct Transfer {
    CURL* easy = nullptr;
    const HttpStreamHandlers* handlers = nullptr;
    std::chrono::milliseconds total{};
    Clock::time_point started;

    HttpResponseHead head;
    bool head_complete = false;  // the final answer's head has arrived
    bool head_delivered = false;
    Clock::time_point head_time;
    bool stopped = false;
    bool timed_out = false;
    std::exception_ptr failure;

    // Hands the head to the caller once; false when the caller stops.
    bool deliver_head() {
        if (head_delivered) return !stopped;
        head_delivered = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            head.content_length = static_cast<std::uint64_t>(length);
        if (handlers->on_head && handlers->on_head(head) == BodyFlow::stop) stopped = true;
        return !stopped;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new answer (after a 1xx or a redirect) replaces the last one.
            self->head.headers.clear();
            self->head_complete = false;
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
            self->head.status = static_cast<int>(code);
            const bool interim = code < 200 || (is_followed_redirect(static_cast<int>(code)) &&
                                                find_header(self->head.headers, "Location").has_value());
            if (!interim) {
                self->head_complete = true;
                self->head_time = Clock::now();
                // The caller hears of the head before any body byte, so a
                // body it does not want is never waited for.
                try {
                    if (!self->deliver_head()) return 0;
                } catch (...) {
                    self->failure = std::current_exception();
                    return 0;
                }
            }
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            auto trim = [](std::string_view s) {
                while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
                while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
                    s.remove_suffix(1);
                return s;
            };
            self->head.headers.push_back(
                {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        }
        return size * count;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        try {
            if (!self->deliver_head()) return 0;
            if (self->handlers->on_piece && self->handlers->on_piece(std::string_view(data, bytes)) == BodyFlow::stop) {
                self->stopped = true;
                return 0;
            }
        } catch (...) {
            self->failure = std::current_exception();
            return 0;
        }
        return bytes;
    }

    // The total time-out runs once up to the head and once more for the body.
    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Transfer*>(user);
        const auto from = self->head_complete ? self->head_time : self->started;
        if (Clock::now() - from > self->total) {
            self->timed_out = true;
            return 1;
        }
        return 0;
    }
};

std::string timeout_text(const Transfer& transfer) {
    const auto ms = transfer.total.count();
    return transfer.head_complete ? "reading the body timed out after " + std::to_string(ms) + " ms"
                                  : "operation timed out after " + std::to_string(ms) + " ms";
}

}  // namespace

std::expected<HttpStreamResult, std::string> send_streaming(HttpRequest request, const HttpStreamHandlers& handlers) {
    if (request.failed()) return std::unexpected(*request.error());
    const auto& state = HttpRequestAccess::client(request);
    EasyHandle handle(*state);
    CURL* easy = handle.get();
    if (!easy) return std::unexpected(std::string("out of memory"));
    // Reset keeps the open connections for the next request.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_SHARE, state->share);

    Transfer transfer;
    transfer.easy = easy;
    transfer.handlers = &handlers;
    transfer.total = state->timeouts.total;

    HeaderList headers;
    bool has_content_type = false;
    auto add = [&headers](const std::string& name, const std::string& value) {
        // "Name;" is libcurl's spelling of a header with an empty value.
        return headers.append(value.empty() ? name + ";" : name + ": " + value);
    };
    bool headers_ok = true;
    for (const auto& [name, value] : state->default_headers)
        if (!has_header(request.headers(), name)) headers_ok = headers_ok && add(name, value);
    for (const auto& [name, value] : request.headers()) {
        has_content_type = has_content_type || ascii_iequals(name, "Content-Type");
        headers_ok = headers_ok && add(name, value);
    }
    // No waiting for "100 Continue", and no content type that the caller did
    // not ask for.
    headers_ok = headers_ok && headers.append("Expect:");
    if (!has_content_type) headers_ok = headers_ok && headers.append("Content-Type:");
    if (!headers_ok) return std::unexpected(std::string("out of memory"));

    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url().c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl takes its proxy from the environment (http_proxy, https_proxy,
    // no_proxy). Windows keeps the system proxy in the user's Internet
    // settings instead, which libcurl does not read: a Windows build has to
    // look it up (WinHttpGetIEProxyConfigForCurrentUser) and pass it in
    // CURLOPT_PROXY and CURLOPT_NOPROXY.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(state->timeouts.connect.count()));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = request.method();
    const auto& body = request.body();
    if (method == "GET" && !body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (body || method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body->data() : "");
        }
    }

    transfer.started = Clock::now();
    const CURLcode rc = curl_easy_perform(easy);
    // Nothing of this request may linger in the handle that is kept.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

    if (transfer.failure) std::rethrow_exception(transfer.failure);

    HttpStreamResult result;
    if (rc == CURLE_OK) {
        transfer.deliver_head();
    } else if (!(rc == CURLE_WRITE_ERROR && transfer.stopped)) {
        std::string text = transfer.timed_out ? timeout_text(transfer)
                           : error_buffer[0]  ? std::string(error_buffer)
                                              : std::string(curl_easy_strerror(rc));
        if (!transfer.head_complete || rc == CURLE_TOO_MANY_REDIRECTS) return std::unexpected(std::move(text));
        transfer.deliver_head();
        if (!transfer.stopped) result.body_error = std::move(text);
    }
    result.head = std::move(transfer.head);
    result.stopped = transfer.stopped;
    return result;
}

}  // namespace vaelmoor
