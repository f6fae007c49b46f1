// What the WinHTTP transfer adds to the shared client tests: a large body
// streamed and hashed as it comes, and the texts of its transport errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/sha256.hpp"
#include "net/http_client.hpp"
#include "support/loopback_server.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(WinHttpTransfer, A200MegabyteBodyStreamsInPiecesAndHashesAsItComes) {
    constexpr std::size_t size = 200u << 20;
    // The size is a whole multiple of the chunk, so hashing the same block 200 times gives the
    // hash of the full body without holding 200 MiB.
    constexpr std::size_t chunk = 1u << 20;
    std::string block(chunk, '\0');
    // The pattern runs 7, 138, 18 and repeats only after 251 bytes. As 251 is an odd prime, pieces
    // swapped or shifted by a power of two inside a block do not line up with it and change the
    // hash.
    for (std::size_t i = 0; i < chunk; ++i) block[i] = static_cast<char>((i * 131 + 7) % 251);
    Sha256 expected;
    for (std::size_t sent = 0; sent < size; sent += chunk) expected.update(block);
    const std::string expected_hash = hex_digest(expected.finish());

    test::LoopbackServer server;
    server.routes().Get("/big.pak", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(size, "application/octet-stream",
                                      [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          // The library asks again from the new offset until the
                                          // full length is sent. At offset 1.5 MiB, start is 512
                                          // KiB and at most the remaining 512 KiB of the block are
                                          // written, so a read never runs past its end.
                                          const std::size_t start = offset % chunk;
                                          sink.write(block.data() + start, std::min(length, chunk - start));
                                          return true;
                                      });
    });
    server.start();

    auto client = build_update_http_client();
    ASSERT_TRUE(client) << client.error();
    Sha256 hasher;
    std::uint64_t received = 0;
    std::size_t largest = 0;
    HttpStreamHandlers handlers;
    handlers.on_piece = [&](std::string_view piece) {
        hasher.update(piece);
        received += piece.size();
        largest = std::max(largest, piece.size());
        return BodyFlow::go_on;
    };
    const auto result = send_streaming(new_request(*client, "GET", server.base_url() + "/big.pak"), handlers);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->head.status, 200);
    EXPECT_EQ(result->head.content_length, size);
    // A body that breaks off after the head is reported here and not in the outer result, so both
    // are checked.
    EXPECT_FALSE(result->body_error);
    EXPECT_EQ(received, size);
    // A bound of 64 KiB per piece shows that the body was not gathered first and handed over
    // whole.
    EXPECT_LE(largest, 65536u);
    EXPECT_EQ(hex_digest(hasher.finish()), expected_hash);
}

TEST(WinHttpTransfer, ARefusedConnectionNamesTheAddress) {
    auto client = build_http_client();
    ASSERT_TRUE(client) << client.error();
    const int port = test::closed_loopback_port();
    const auto response = send(new_request(*client, "GET", "http://127.0.0.1:" + std::to_string(port) + "/"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(),
              "Failed to connect to 127.0.0.1 port " + std::to_string(port) + ": Couldn't connect to server");
}

TEST(WinHttpTransfer, AnAnswerLaterThanTheTotalTimeIsATimeOut) {
    test::LoopbackServer server;
    server.routes().Get("/late", [](const httplib::Request&, httplib::Response& response) {
        // The answer comes 1200 ms after the client's limit, which leaves room for a slow machine.
        std::this_thread::sleep_for(1500ms);
        response.set_content("late", "text/plain");
    });
    server.start();
    // The message below names the 300 ms, so that is the limit that must end the request, not the
    // 5 s.
    HttpClientBuilder builder(HttpTimeouts{5s, 300ms});
    auto client = set_launcher_user_agent(builder).build();
    ASSERT_TRUE(client) << client.error();
    const auto started = std::chrono::steady_clock::now();
    const auto response = send(new_request(*client, "GET", server.base_url() + "/late"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "operation timed out after 300 ms");
    // Staying below the server's 1500 ms shows that send gave up by itself and did not wait for
    // the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
}

}  // namespace
}  // namespace vaelmoor
