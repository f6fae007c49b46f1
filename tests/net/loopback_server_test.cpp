// The loopback listener over real sockets: raw HTTP/1.1 bytes in, the
// answer's exact bytes out.

#include "net/loopback_server.hpp"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/descriptors.hpp"
#include "support/process_run.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class Connection {
public:
    explicit Connection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }
    void send(std::string_view bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // Reads until `marker` has arrived, or the peer closes.
    std::string read_until(std::string_view marker) {
        while (buffer_.find(marker) == std::string::npos) {
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        std::string taken;
        const std::size_t end = buffer_.find(marker);
        if (end == std::string::npos) {
            taken.swap(buffer_);
        } else {
            taken = buffer_.substr(0, end + marker.size());
            buffer_.erase(0, end + marker.size());
        }
        return taken;
    }
    std::string read_all() { return read_until(std::string(1, '\0') + "never"); }

private:
    int fd_;
    bool connected_ = false;
    std::string buffer_;
};

LoopbackServer start() {
    auto server = start_loopback_server();
    EXPECT_TRUE(server) << server.error();
    return std::move(*server);
}

LoopbackRequest take(LoopbackServer& server) {
    auto request = server.receive_with_timeout(10s);
    EXPECT_TRUE(request && *request) << "no request arrived";
    return std::move(**request);
}

// The listening sockets on `port` from the kernel's table, as hexadecimal
// "address:port" texts.
std::vector<std::string> listening_addresses(std::uint16_t port) {
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const std::size_t colon = local.rfind(':');
            if (state == "0A" && std::stoul(local.substr(colon + 1), nullptr, 16) == port) found.push_back(local);
        }
    }
    return found;
}

TEST(LoopbackServer, TwoListenersGetTheirOwnPortsBoundOnlyToTheLoopbackAddress) {
    LoopbackServer first = start();
    LoopbackServer second = start();
    EXPECT_NE(first.port(), 0);
    EXPECT_NE(first.port(), second.port());
    for (const LoopbackServer* server : {&first, &second}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "0100007F:%04X", server->port());
        EXPECT_THAT(listening_addresses(server->port()), ElementsAre(expected));
    }
}

TEST(LoopbackServer, HandsOverMethodRawTargetHeadersAndBodyAndSendsTheAnswer) {
    LoopbackServer server = start();
    Connection client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(
        "POST /callback?code=a%2Bb+c&state=x HTTP/1.1\r\nHost: 127.0.0.1\r\nAUTHORIZATION: Bearer s3cret\r\n"
        "Content-Length: 5\r\nConnection: close\r\n\r\nhello");

    LoopbackRequest request = take(server);
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.target(), "/callback?code=a%2Bb+c&state=x");
    EXPECT_THAT(request.header_values("Authorization"), ElementsAre("Bearer s3cret"));
    EXPECT_THAT(request.header_values("authorization"), ElementsAre("Bearer s3cret"));
    EXPECT_TRUE(request.header_values("X-Missing").empty());
    auto body = request.read_body();
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "hello");
    respond(std::move(request), text_response(401, "unauthorized"));

    const std::string answer = client.read_all();
    EXPECT_THAT(answer, HasSubstr("HTTP/1.1 401 Unauthorized\r\n"));
    EXPECT_THAT(answer, HasSubstr("Content-Type: text/plain; charset=UTF-8\r\n"));
    EXPECT_THAT(answer, HasSubstr("Content-Length: 12\r\n"));
    EXPECT_TRUE(answer.ends_with("\r\n\r\nunauthorized")) << answer;
}

TEST(LoopbackServer, AContentTypeSetByTheCallerReplacesTheTextOne) {
    LoopbackServer server = start();
    Connection client(server.port());
    client.send("GET /x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    respond(take(server),
            text_response(200, R"({"ticket":"t"})").with_header(make_header("content-type", "application/json")));

    const std::string answer = client.read_all();
    EXPECT_THAT(answer, HasSubstr("Content-Type: application/json\r\n"));
    EXPECT_THAT(answer, Not(HasSubstr("text/plain")));
    EXPECT_EQ(answer.find("Content-Type"), answer.rfind("Content-Type"));
    EXPECT_TRUE(answer.ends_with("\r\n\r\n{\"ticket\":\"t\"}")) << answer;
}

TEST(LoopbackServer, ContinueIsSentBeforeTheBodyIsRead) {
    LoopbackServer server = start();
    Connection client(server.port());
    client.send(
        "PUT /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("data");

    LoopbackRequest request = take(server);
    auto body = request.read_body();
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "data");
    respond(std::move(request), text_response(200, "ok"));
    EXPECT_TRUE(client.read_all().ends_with("ok"));
}

// An unread body must not be taken for the next request on the connection.
TEST(LoopbackServer, UnreadBodyIsSkippedOnAKeptAliveConnection) {
    LoopbackServer server = start();
    Connection client(server.port());
    client.send("POST /first HTTP/1.1\r\nHost: h\r\nContent-Length: 26\r\n\r\nGET /smuggled HTTP/1.1\r\n\r\n");
    respond(take(server), text_response(404, "not found"));
    EXPECT_THAT(client.read_until("not found"), HasSubstr("404"));

    client.send("GET /second HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    LoopbackRequest second = take(server);
    EXPECT_EQ(second.target(), "/second");
    respond(std::move(second), text_response(200, "two"));
    EXPECT_TRUE(client.read_all().ends_with("two"));
}

TEST(LoopbackServer, RequestsArriveOneAtATimeInOrderAndEachAnswerReachesItsOwnPeer) {
    LoopbackServer server = start();
    Connection first(server.port()), second(server.port()), third(server.port());
    first.send("GET /1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(200ms);
    second.send("DELETE /2 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(200ms);
    third.send("OPTIONS /3 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");

    std::vector<LoopbackRequest> taken;
    for (int i = 0; i < 3; ++i) taken.push_back(take(server));
    EXPECT_EQ(taken[0].target(), "/1");
    EXPECT_EQ(taken[1].method(), "DELETE");
    EXPECT_EQ(taken[1].target(), "/2");
    EXPECT_EQ(taken[2].method(), "OPTIONS");
    // Answered out of order on purpose.
    respond(std::move(taken[2]), text_response(200, "three"));
    respond(std::move(taken[0]), text_response(200, "one"));
    respond(std::move(taken[1]), text_response(200, "two"));
    EXPECT_TRUE(first.read_all().ends_with("\r\n\r\none"));
    EXPECT_TRUE(second.read_all().ends_with("\r\n\r\ntwo"));
    EXPECT_TRUE(third.read_all().ends_with("\r\n\r\nthree"));
}

TEST(LoopbackServer, WaitWithALimitGivesNothingWhenNoRequestCame) {
    LoopbackServer server = start();
    const auto before = std::chrono::steady_clock::now();
    auto request = server.receive_with_timeout(150ms);
    ASSERT_TRUE(request) << request.error();
    EXPECT_FALSE(*request);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 150ms);
}

TEST(LoopbackServer, ARequestDroppedUnansweredGetsAnErrorStatus) {
    LoopbackServer server = start();
    Connection client(server.port());
    client.send("GET /dropped HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    { LoopbackRequest dropped = take(server); }
    EXPECT_THAT(client.read_all(), HasSubstr("HTTP/1.1 500"));
}

// Dropping the listener must not hang on a request that still waits.
TEST(LoopbackServer, DroppingTheServerReleasesWaitingRequests) {
    std::optional<LoopbackServer> server = start();
    Connection queued(server->port()), held(server->port());
    held.send("GET /held HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    LoopbackRequest request = take(*server);
    queued.send("GET /queued HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(100ms);

    auto dropped = std::async(std::launch::async, [&] { server.reset(); });
    ASSERT_EQ(dropped.wait_for(10s), std::future_status::ready);
    EXPECT_THAT(queued.read_all(), HasSubstr("HTTP/1.1 500"));
    EXPECT_THAT(held.read_all(), HasSubstr("HTTP/1.1 500"));
    EXPECT_FALSE(request.read_body());
}

// Dropped before its accept loop had begun, a server would stay running and
// its drop would never return.
TEST(LoopbackServer, AServerDroppedRightAfterTheStartGoesAway) {
    auto dropped = std::async(std::launch::async, [] {
        for (int i = 0; i < 20; ++i) (void)start_loopback_server();
    });
    EXPECT_EQ(dropped.wait_for(30s), std::future_status::ready);
    if (dropped.wait_for(0s) != std::future_status::ready) std::_Exit(1);  // a hung drop cannot be joined
}

TEST(LoopbackServer, AFailedBindGivesTheSystemsText) {
    const auto result = test::run_in_child([] {
        // A listener bound once before: a sanitizer's first check of its
        // types needs a descriptor of its own.
        (void)start_loopback_server();
        test::forbid_new_descriptors();
        auto server = start_loopback_server();
        if (server) return 1;
        std::fputs(server.error().c_str(), stderr);
        return 0;
    });
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_text, "Too many open files");
}

}  // namespace
}  // namespace vaelmoor
