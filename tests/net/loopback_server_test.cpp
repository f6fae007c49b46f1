// The loopback listener over real sockets: raw HTTP/1.1 bytes in, the
// answer's exact bytes out.

#include "net/loopback_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/descriptors.hpp"
#include "support/process_run.hpp"
#include "support/raw_connection.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using Connection = test::RawConnection;

LoopbackServer start() {
    auto server = start_loopback_server();
    EXPECT_TRUE(server) << server.error();
    return std::move(*server);
}

LoopbackServer start(std::size_t max_connections) {
    auto server = start_loopback_server({.max_connections = max_connections});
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

TEST(LoopbackServer, MethodTargetAndHeaderValuesArriveExactlyAsSent) {
    LoopbackServer server = start();
    Connection client(server.port());
    client.send(
        "BREW /refresh#x HTTP/1.1\r\nHost: h\r\nAuthorization:  \tBearer%20s3cret \r\nX-Case: %42earer a+b\r\n"
        "X-Empty:\r\nConnection: close\r\n\r\n");
    LoopbackRequest request = take(server);
    EXPECT_EQ(request.method(), "BREW");
    EXPECT_EQ(request.target(), "/refresh#x");
    EXPECT_THAT(request.header_values("Authorization"), ElementsAre("Bearer%20s3cret"));
    EXPECT_THAT(request.header_values("x-case"), ElementsAre("%42earer a+b"));
    EXPECT_THAT(request.header_values("X-Empty"), ElementsAre(""));
    respond(std::move(request), text_response(404, "not found"));
    EXPECT_THAT(client.read_all(), HasSubstr("HTTP/1.1 404 Not Found\r\n"));
}

// Heads the listener refuses itself: nobody is handed a request it could
// misread.
TEST(LoopbackServer, MalformedHeadsAreRefusedWithoutReachingTheOwner) {
    struct Case {
        std::string head;
        std::string status_line;
    };
    const Case cases[] = {
        {"GET  /x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /x HTTP/2.0\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
        {"G(T /x HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /x HTTP/1.1\r\nName : v\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /x HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /x HTTP/1.1\r\nA: b\x01c\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /x HTTP/1.1\r\nNo colon\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"GET /x HTTP/1.1\r\nX: " + std::string(20'000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    LoopbackServer server = start();
    for (const auto& c : cases) {
        Connection client(server.port());
        client.send(c.head);
        EXPECT_TRUE(client.read_all().starts_with(c.status_line + "\r\n")) << c.head.substr(0, 60);
    }
    auto request = server.receive_with_timeout(100ms);
    ASSERT_TRUE(request);
    EXPECT_FALSE(*request);
}

// Requests that nobody takes yet each hold a connection; past a bound the
// listener answers for itself instead of holding more.
TEST(LoopbackServer, PastTheWaitingBoundNewRequestsAreAnsweredBusy) {
    LoopbackServer server = start();
    std::vector<std::unique_ptr<Connection>> waiting;
    for (int i = 0; i < 256; ++i) {
        waiting.push_back(std::make_unique<Connection>(server.port()));
        waiting.back()->send("GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    // The listener reads them in its own order; it holds all once each is read.
    for (const auto& connection : waiting) ASSERT_TRUE(connection->wait_until_read_by(server.port()));
    Connection late(server.port());
    late.send("GET /late HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_TRUE(late.read_all().starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
    auto first = server.receive_with_timeout(1s);
    ASSERT_TRUE(first && *first);
    EXPECT_NE((*first)->target(), "/late");
}

// Far more than the socket buffers hold: such an answer stays on its way
// until its peer reads it.
const std::string& large_body() {
    static const std::string body(32 << 20, 'a');
    return body;
}

// Sends a request and has it answered with `large_body`, which the peer
// leaves unread for now.
std::unique_ptr<Connection> answer_on_its_way(LoopbackServer& server) {
    auto connection = std::make_unique<Connection>(server.port());
    connection->send("GET /large HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    respond(take(server), text_response(200, large_body()));
    return connection;
}

bool holds_large_answer(Connection& connection) {
    const std::string answer = connection.read_all();
    return answer.starts_with("HTTP/1.1 200 OK\r\n") && answer.ends_with("\r\n\r\n" + large_body());
}

// The oldest idle or incomplete connections make room for new ones.
TEST(LoopbackServer, AtTheConnectionLimitTheOldestIdleOrIncompleteGoButWorkIsKept) {
    LoopbackServer server = start(4);
    const auto answered = answer_on_its_way(server);
    std::vector<std::unique_ptr<Connection>> waiting;
    for (int i = 0; i < 12; ++i) {
        waiting.push_back(std::make_unique<Connection>(server.port()));
        if (i % 2 == 0) continue;
        waiting.back()->send("GET /incomplete-" + std::to_string(i) + " HTTP/1.1\r\nHost: h\r\n");
        ASSERT_TRUE(waiting.back()->wait_until_read_by(server.port()));
    }

    EXPECT_TRUE(waiting[0]->closed_by_peer()) << "idle";
    EXPECT_TRUE(waiting[1]->closed_by_peer()) << "incomplete";
    waiting.back()->send("Connection: close\r\n\r\n");
    LoopbackRequest request = take(server);
    EXPECT_EQ(request.target(), "/incomplete-11");
    respond(std::move(request), text_response(200, "kept"));
    EXPECT_TRUE(waiting.back()->read_all().ends_with("\r\n\r\nkept"));
    EXPECT_TRUE(holds_large_answer(*answered));
}

// With nothing to shed, a new connection waits in the backlog until an
// answer has gone out.
TEST(LoopbackServer, WhileEveryConnectionHoldsWorkANewOneWaitsItsTurn) {
    LoopbackServer server = start(2);
    const auto first = answer_on_its_way(server);
    const auto second = answer_on_its_way(server);
    Connection waiting(server.port());
    waiting.send("GET /waiting HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");

    EXPECT_TRUE(holds_large_answer(*first));
    LoopbackRequest request = take(server);
    EXPECT_EQ(request.target(), "/waiting");
    respond(std::move(request), text_response(200, "in turn"));
    EXPECT_TRUE(waiting.read_all().ends_with("\r\n\r\nin turn"));
    EXPECT_TRUE(holds_large_answer(*second));
}

TEST(LoopbackServer, AChunkedBodyIsReadWhole) {
    LoopbackServer server = start();
    Connection client(server.port());
    client.send(
        "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nTrailer: t\r\n\r\n");
    LoopbackRequest request = take(server);
    auto body = request.read_body();
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "hello, world");
    respond(std::move(request), text_response(200, "ok"));
    EXPECT_TRUE(client.read_all().ends_with("ok"));
}

TEST(LoopbackServer, AMalformedChunkedBodyIsAnErrorToTheReader) {
    for (const std::string body :
         {"5\r\nhelloXX0\r\n\r\n", "z\r\nhello\r\n0\r\n\r\n", "\r\n", "123456789\r\n", "-1\r\n\r\n"}) {
        LoopbackServer server = start();
        Connection client(server.port());
        client.send("POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + body);
        LoopbackRequest request = take(server);
        auto read = request.read_body();
        EXPECT_FALSE(read) << body;
        respond(std::move(request), text_response(400, "bad request"));
        const std::string answer = client.read_all();
        EXPECT_THAT(answer, HasSubstr("Connection: close\r\n")) << body;
    }
}

TEST(LoopbackServer, ABodyAboveTheLimitIsRefusedUnread) {
    LoopbackServer server = start();
    Connection client(server.port());
    client.send("POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 1048577\r\n\r\n");
    LoopbackRequest request = take(server);
    auto body = request.read_body();
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "request body larger than 1048576 bytes");
    respond(std::move(request), text_response(413, "too large"));
    const std::string answer = client.read_all();
    EXPECT_THAT(answer, HasSubstr("Connection: close\r\n"));
    EXPECT_TRUE(answer.ends_with("too large"));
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

// The owner looks at the head first; only a request it goes on with is
// told to send its body.
TEST(LoopbackServer, ContinueIsSentOnlyWhenTheBodyIsAskedFor) {
    const std::string head =
        "PUT /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\nConnection: close\r\n\r\n";
    LoopbackServer server = start();
    Connection refused(server.port());
    refused.send(head);
    respond(take(server), text_response(401, "unauthorized"));
    const std::string answer = refused.read_all();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 401 Unauthorized\r\n")) << answer;
    EXPECT_THAT(answer, Not(HasSubstr("100 Continue")));

    Connection taken(server.port());
    taken.send(head);
    LoopbackRequest request = take(server);
    auto body = std::async(std::launch::async, [&] { return request.read_body(); });
    EXPECT_EQ(taken.read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    taken.send("data");
    const auto read = body.get();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, "data");
    respond(std::move(request), text_response(200, "ok"));
    EXPECT_TRUE(taken.read_all().ends_with("ok"));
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
