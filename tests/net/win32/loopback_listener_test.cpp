// The loopback listener on Winsock: requests from the system's HTTP stack
// arrive as sent and get their answers, one after another on one listener.

#include <gtest/gtest.h>

#include <future>

#include "net/http_client.hpp"
#include "net/loopback_server.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;

// One listener serves both rounds, so the second shows that answering the first request left it
// able to take another.
TEST(WinsockLoopbackListener, RequestsArriveAsSentAndEachGetsItsAnswer) {
    auto server = start_loopback_server();
    ASSERT_TRUE(server) << server.error();
    // The system picks the port, and the base address is built from it, so a zero would make every
    // later request meaningless.
    ASSERT_NE(server->port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port());

    for (const std::string body : {"first", "second"}) {
        // The request goes out on a second thread because send waits for the answer that this
        // thread gives below. Capturing by reference works because a future from std::async waits
        // for its task when destroyed, so body and base outlive it even if an ASSERT returns
        // early.
        auto answer = std::async(std::launch::async, [&] {
            auto client = build_http_client();
            EXPECT_TRUE(client) << client.error();
            return send(
                with_body_text(with_bearer_token(new_request(*client, "POST", base + "/refresh?x=1"), "s3cret"), body));
        });

        auto request = server->receive_with_timeout(10s);
        ASSERT_TRUE(request) << request.error();
        // The outer result tells of a failed listener, the inner optional of a time-out.
        ASSERT_TRUE(request->has_value()) << "no request within 10 s";
        EXPECT_EQ((*request)->method(), "POST");
        EXPECT_EQ((*request)->target(), "/refresh?x=1");
        const auto authorization = (*request)->header_values("authorization");
        ASSERT_EQ(authorization.size(), 1u);
        EXPECT_EQ(authorization[0], "Bearer s3cret");
        const auto received = (*request)->read_body();
        ASSERT_TRUE(received) << received.error();
        EXPECT_EQ(*received, body);
        // Answering has to come before answer.get(), or both threads would wait for each other.
        respond(std::move(**request), text_response(200, "got " + body));

        const auto response = answer.get();
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "got " + body);
    }
}

TEST(WinsockLoopbackListener, NothingWaitingTimesOutWithoutARequest) {
    auto server = start_loopback_server();
    ASSERT_TRUE(server) << server.error();
    const auto request = server->receive_with_timeout(200ms);
    ASSERT_TRUE(request) << request.error();
    EXPECT_FALSE(request->has_value());
}

}  // namespace
}  // namespace vaelmoor
