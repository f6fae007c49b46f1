#include "net/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <tuple>

#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Answers every path with "ok" and records what it saw.
class EchoServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.routes().Get(
            ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        server.routes().Post(
            ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("posted", "text/plain"); });
        server.start();
    }

    HttpClient client() {
        auto built = build_http_client();
        EXPECT_TRUE(built) << built.error();
        return std::move(*built);
    }

    test::LoopbackServer server;
};

TEST_F(EchoServer, EveryClientSendsTheLauncherUserAgent) {
    for (auto build : {build_http_client, build_update_http_client}) {
        auto built = build();
        ASSERT_TRUE(built) << built.error();
        ASSERT_TRUE(send(new_request(*built, "GET", server.base_url() + "/a")));
        ASSERT_TRUE(send(with_body_text(new_request(*built, "POST", server.base_url() + "/b"), "x")));
    }
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.header("User-Agent"), "OVYXLauncher/0.2.0") << request.path;
        EXPECT_EQ(request.headers.count("User-Agent"), 1u);
    }
}

TEST_F(EchoServer, TheLauncherUserAgentReplacesAnEarlierOne) {
    HttpClientBuilder builder;
    builder.default_header("user-agent", "curl/8").default_header("X-Extra", "1");
    auto built = set_launcher_user_agent(builder).build();
    ASSERT_TRUE(built);
    ASSERT_TRUE(send(new_request(*built, "GET", server.base_url() + "/")));
    const auto seen = server.seen().at(0);
    EXPECT_EQ(seen.headers.count("User-Agent"), 1u);
    EXPECT_EQ(seen.header("User-Agent"), "OVYXLauncher/0.2.0");
    EXPECT_EQ(seen.header("X-Extra"), "1");
}

TEST_F(EchoServer, AJsonRequestCarriesItsTypeAndTheLastBody) {
    auto c = client();
    auto request = with_json_content_type(new_request(c, "POST", server.base_url() + "/auth/launcher-login"));
    request = with_body_text(std::move(request), "{\"first\":1}");
    auto response = send(with_body_text(std::move(request), "{\"email\":\"a@b\"}"));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->text().value(), "posted");
    const auto seen = server.seen().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/auth/launcher-login");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.body, "{\"email\":\"a@b\"}");
}

TEST_F(EchoServer, AFormBodyIsEncodedInOrderWithItsType) {
    auto c = client();
    const FormFields fields{{"grant_type", "refresh_token"},
                            {"refresh token", "a b+c/d=e&f"},
                            {"client_id", "ovyx-launcher"},
                            {"odd", "~*-._\xC3\xA9"},
                            {"empty", ""}};
    ASSERT_TRUE(send(with_form_body(new_request(c, "POST", server.base_url() + "/token"), fields)));
    const auto seen = server.seen().at(0);
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.body,
              "grant_type=refresh_token&refresh+token=a+b%2Bc%2Fd%3De%26f&client_id=ovyx-launcher"
              "&odd=%7E*-._%C3%A9&empty=");
}

TEST_F(EchoServer, APostWithoutAContentTypeSendsNone) {
    auto c = client();
    ASSERT_TRUE(send(with_body_text(new_request(c, "POST", server.base_url() + "/p"), "plain")));
    EXPECT_FALSE(server.seen().at(0).headers.contains("Content-Type"));
}

TEST_F(EchoServer, ABearerTokenTravelsInTheAuthorizationHeader) {
    auto c = client();
    ASSERT_TRUE(send(with_bearer_token(new_request(c, "GET", server.base_url() + "/auth/me"), "abc.def\tghi")));
    EXPECT_EQ(server.seen().at(0).header("Authorization"), "Bearer abc.def\tghi");
}

TEST_F(EchoServer, ATokenWithAControlCharacterFailsTheSendAndNothingIsSent) {
    auto c = client();
    for (const std::string& token : {std::string("abc\ndef"), std::string("abc\r"), std::string("a\0b", 3),
                                     std::string("\x1f"), std::string("tok\x7f"), std::string("\x08")}) {
        auto request = with_bearer_token(new_request(c, "POST", server.base_url() + "/auth/game-token"), token);
        EXPECT_TRUE(request.failed());
        // Later steps change nothing on a failed builder.
        request = with_body_text(with_json_content_type(std::move(request)), "{}");
        EXPECT_TRUE(request.headers().empty());
        EXPECT_FALSE(request.body());
        auto response = send(std::move(request));
        ASSERT_FALSE(response);
        EXPECT_THAT(response.error(), StartsWith("builder error: "));
    }
    EXPECT_TRUE(server.seen().empty());
}

TEST(HttpRequest, AnAddressThatDoesNotParseFailsAtTheSend) {
    auto client = build_http_client();
    ASSERT_TRUE(client);
    for (const std::string url : {"", "not a url", "127.0.0.1:8787/auth", "http://", "ftp://127.0.0.1/file",
                                  "file:///etc/passwd", "http://exa mple.invalid/"}) {
        auto request = with_json_content_type(new_request(*client, "POST", url));
        EXPECT_TRUE(request.failed()) << url;
        auto response = send(std::move(request));
        ASSERT_FALSE(response) << url;
        EXPECT_THAT(response.error(), StartsWith("builder error: invalid URL: ")) << url;
        EXPECT_GT(response.error().size(), std::string("builder error: invalid URL: ").size());
    }
}

TEST(HttpRequest, ARefusedConnectionIsATransportErrorNotAStatus) {
    auto client = build_http_client();
    ASSERT_TRUE(client);
    const auto url = "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/news.txt";
    auto response = send(new_request(*client, "GET", url));
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), HasSubstr("127.0.0.1"));
}

TEST(HttpStatus, TextIsTheCodeAndItsReasonPhrase) {
    const std::vector<std::pair<int, std::string>> cases{
        {200, "200 OK"},
        {204, "204 No Content"},
        {304, "304 Not Modified"},
        {401, "401 Unauthorized"},
        {404, "404 Not Found"},
        {502, "502 Bad Gateway"},
        {599, "599 <unknown status code>"},
        {299, "299 <unknown status code>"},
        {418, "418 I'm a teapot"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(http_status_text(code), text);
}

TEST(HttpStatus, SuccessIsExactly200To299) {
    for (int code : {199, 300, 304, 100, 400, 500}) EXPECT_FALSE(is_success_status(code)) << code;
    for (int code : {200, 204, 250, 299}) EXPECT_TRUE(is_success_status(code)) << code;
}

class StatusServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.routes().Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            if (res.status != 204) res.set_content("body of " + std::string(req.matches[1]), "text/plain");
        });
        server.routes().Get("/old",
                            [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/status/200"); });
        server.start();
    }
    test::LoopbackServer server;
};

TEST_F(StatusServer, EveryStatusComesBackAsAnAnswerWithItsBody) {
    auto client = build_http_client();
    ASSERT_TRUE(client);
    for (int code : {204, 404, 500, 401}) {
        auto response = send(new_request(*client, "GET", server.base_url() + "/status/" + std::to_string(code)));
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, code);
        EXPECT_EQ(response->success(), code == 204);
        EXPECT_EQ(response->body, code == 204 ? "" : "body of " + std::to_string(code));
    }
}

TEST_F(StatusServer, RedirectsAreFollowed) {
    auto client = build_http_client();
    ASSERT_TRUE(client);
    auto response = send(new_request(*client, "GET", server.base_url() + "/old"));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "body of 200");
}

// The proxy named by the environment gets the request, even for a host that
// does not exist; nothing leaves the machine.
TEST(HttpClient, TheProxyFromTheEnvironmentIsUsed) {
#ifdef _WIN32
    GTEST_SKIP() << "WinHTTP takes the system's proxy settings, never http_proxy";
#endif
    test::LoopbackServer proxy;
    proxy.routes().Get(
        ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("via proxy", "text/plain"); });
    proxy.start();
    test::EnvGuard http_proxy("http_proxy", proxy.base_url());
    test::EnvGuard no_proxy("no_proxy", std::nullopt);
    test::EnvGuard no_proxy_upper("NO_PROXY", std::nullopt);
    auto client = build_http_client();
    ASSERT_TRUE(client);
    auto response = send(new_request(*client, "GET", "http://updates.vaelmoor.invalid/news.txt"));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, "via proxy");
    EXPECT_EQ(proxy.seen().at(0).path, "http://updates.vaelmoor.invalid/news.txt");
}

// Both requests must be in the server at the same time for either to finish.
TEST(HttpClient, TwoClientsSendAtTheSameTime) {
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    test::LoopbackServer server;
    server.routes().Get("/both", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        ++waiting;
        arrived.notify_all();
        const bool both = arrived.wait_for(lock, 10s, [&] { return waiting >= 2; });
        res.set_content(both ? "together" : "alone", "text/plain");
    });
    server.start();
    std::string bodies[2];
    std::thread callers[2];
    for (int i = 0; i < 2; ++i) {
        callers[i] = std::thread([&, i] {
            auto client = build_http_client();
            if (!client) return;
            auto response = send(new_request(*client, "GET", server.base_url() + "/both"));
            if (response) bodies[i] = response->body;
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(bodies[0], "together");
    EXPECT_EQ(bodies[1], "together");
}

// A server whose head and body each take `delay`.
class SlowServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.routes().Get(R"(/slow/(\d+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const auto head_delay = std::chrono::milliseconds(std::stoi(req.matches[1]));
            const auto body_delay = std::chrono::milliseconds(std::stoi(req.matches[2]));
            std::this_thread::sleep_for(head_delay);
            res.set_chunked_content_provider("text/plain", [body_delay](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("a", 1);  // the head goes out with the first piece
                    return true;
                }
                std::this_thread::sleep_for(body_delay);
                sink.write("b", 1);
                sink.done();
                return true;
            });
        });
        server.start();
    }

    HttpClient client(std::chrono::milliseconds total) {
        HttpClientBuilder builder(HttpTimeouts{5s, total});
        auto built = set_launcher_user_agent(builder).build();
        EXPECT_TRUE(built);
        return std::move(*built);
    }

    std::string url(int head_ms, int body_ms) const {
        return server.base_url() + "/slow/" + std::to_string(head_ms) + "/" + std::to_string(body_ms);
    }

    test::LoopbackServer server;
};

TEST_F(SlowServer, AHeadLaterThanTheTotalTimeoutIsATransportError) {
    auto c = client(500ms);
    auto response = send(new_request(c, "GET", url(2500, 0)));
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error(), HasSubstr("timed out"));
}

TEST_F(SlowServer, ABodyLongerThanTheTotalTimeoutIsAReadError) {
    auto c = client(800ms);
    auto response = send(new_request(c, "GET", url(0, 2500)));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    ASSERT_TRUE(response->body_error);
    EXPECT_THAT(*response->body_error, HasSubstr("timed out"));
    EXPECT_FALSE(response->text());
}

// The head and the body get the total time each, not together.
TEST_F(SlowServer, TheHeadAndTheBodyEachGetTheTotalTime) {
    auto c = client(2000ms);
    auto response = send(new_request(c, "GET", url(1200, 1200)));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->text().value_or("failed"), "ab");
}

class StreamServer : public ::testing::Test {
protected:
    static constexpr std::size_t size = 1'000'000;

    void SetUp() override {
        server.routes().Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(size, 'x'), "application/octet-stream");
        });
        server.routes().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                const std::string piece(100'000, 'y');
                sink.write(piece.data(), piece.size());
                return true;
            });
        });
        server.routes().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // drops the connection
                                         const std::string piece(1000, 'z');
                                         sink.write(piece.data(), piece.size());
                                         return true;
                                     });
        });
        server.start();
    }

    struct Collected {
        std::optional<HttpResponseHead> head;
        std::size_t bytes = 0;
        std::size_t largest_piece = 0;
    };

    std::expected<HttpStreamResult, std::string> stream(const std::string& path, Collected& into,
                                                        BodyFlow after_head = BodyFlow::go_on) {
        auto client = build_update_http_client();
        EXPECT_TRUE(client);
        HttpStreamHandlers handlers;
        handlers.on_head = [&into, after_head](const HttpResponseHead& head) {
            into.head = head;
            return after_head;
        };
        handlers.on_piece = [&into](std::string_view piece) {
            into.bytes += piece.size();
            into.largest_piece = std::max(into.largest_piece, piece.size());
            return BodyFlow::go_on;
        };
        return send_streaming(new_request(*client, "GET", server.base_url() + path), handlers);
    }

    test::LoopbackServer server;
};

TEST_F(StreamServer, TheBodyArrivesInPiecesAfterTheHead) {
    for (const std::string path : {"/sized", "/chunked"}) {
        Collected got;
        auto result = stream(path, got);
        ASSERT_TRUE(result) << result.error();
        EXPECT_FALSE(result->body_error);
        ASSERT_TRUE(got.head);
        EXPECT_EQ(got.head->status, 200);
        EXPECT_EQ(got.bytes, size) << path;
        EXPECT_LE(got.largest_piece, 65536u);
        if (path == "/sized") {
            EXPECT_EQ(got.head->content_length, size);
        } else {
            EXPECT_FALSE(got.head->content_length);
        }
    }
}

TEST_F(StreamServer, StoppingAtTheHeadEndsQuietly) {
    Collected got;
    auto result = stream("/sized", got, BodyFlow::stop);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->stopped);
    EXPECT_FALSE(result->body_error);
    EXPECT_EQ(got.bytes, 0u);
}

TEST_F(StreamServer, ACutConnectionIsABodyErrorAfterTheHead) {
    Collected got;
    auto result = stream("/cut", got);
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->body_error);
    EXPECT_FALSE(result->body_error->empty());
    ASSERT_TRUE(got.head);
    EXPECT_EQ(got.head->content_length, size);
    EXPECT_LT(got.bytes, size);
}

}  // namespace
}  // namespace vaelmoor

namespace vaelmoor {
namespace {

// Answers that would not fit in memory, and refusals whose body trickles.
class EndlessServer : public ::testing::Test {
protected:
    void SetUp() override {
        const auto endless = [](httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string piece(65536, 'e');
                return sink.write(piece.data(), piece.size());
            });
        };
        server.routes().Get("/endless", [endless](const httplib::Request&, httplib::Response& res) { endless(res); });
        server.routes().Get("/announced", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(std::size_t{1} << 32, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         const std::string piece(65536, 'a');
                                         return sink.write(piece.data(), piece.size());
                                     });
        });
        server.routes().Get("/refused", [](const httplib::Request&, httplib::Response& res) {
            res.status = 400;
            res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
                // The head goes out with the first byte; the rest trickles.
                if (offset > 0) std::this_thread::sleep_for(1s);
                return sink.write("{", 1);
            });
        });
        server.start();
    }

    std::expected<HttpResponse, std::string> get(const std::string& path, const BodyReading& reading = {}) {
        auto client = build_http_client();
        EXPECT_TRUE(client);
        return send(new_request(*client, "GET", server.base_url() + path), reading);
    }

    test::LoopbackServer server;
};

TEST_F(EndlessServer, ABodyAboveTheLimitIsCutWithAReadError) {
    for (const auto& [path, limit, text] :
         {std::tuple{"/endless", account_answer_limit, "1 MB"}, std::tuple{"/announced", account_answer_limit, "1 MB"},
          std::tuple{"/endless", std::size_t{3} << 20, "3 MB"},
          std::tuple{"/endless", std::size_t{1000}, "1000 bytes"}}) {
        auto response = get(path, {.max_bytes = limit});
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, 200);
        ASSERT_TRUE(response->body_error) << path;
        EXPECT_EQ(*response->body_error, std::string("response body larger than ") + text);
        EXPECT_LE(response->body.size(), limit);
        EXPECT_FALSE(response->text());
    }
}

TEST_F(EndlessServer, ARefusalsBodyIsNotWaitedForWhenItIsNotWanted) {
    const auto start = std::chrono::steady_clock::now();
    auto response = get("/refused", {.read_refused = false});
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 400);
    EXPECT_EQ(response->body, "");
    EXPECT_FALSE(response->body_error);
    // The body would trickle for the whole 30-second total time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace vaelmoor
