// The game-ticket request against a test account service on 127.0.0.1.

#include "account/game_ticket.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/http_client.hpp"
#include "support/loopback_server.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// An account service whose "/auth/game-token" gives one fixed answer.
class AccountService {
public:
    AccountService(int status, std::string body, std::string content_type = "application/json") {
        server_.routes().Post("/auth/game-token", [=](const httplib::Request&, httplib::Response& out) {
            out.status = status;
            out.set_content(body, content_type);
        });
        server_.start();
    }
    std::string base_url() const { return server_.base_url(); }
    std::vector<test::SeenRequest> seen() const { return server_.seen(); }

private:
    test::LoopbackServer server_;
};

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(GameTicket, PostsAnEmptyJsonObjectWithTheBearerTokenAndReturnsTheTicket) {
    AccountService service(200, R"({"expires":{"in":30},"ticket":"tkt-1 \u00e9"})");
    auto ticket = request_game_ticket("acc.ess", service.base_url());
    ASSERT_TRUE(ticket) << ticket.error();
    EXPECT_EQ(*ticket, "tkt-1 \xC3\xA9");

    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/auth/game-token");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer acc.ess");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, "{}");
}

TEST(GameTicket, RefusalsCarryTheStatusAndTheDetailOrTheStartOfTheBody) {
    const std::string html = "<html>" + repeat("x", 294);  // 300 characters
    const std::string accents = repeat("\xC3\xA9", 200);   // 200 characters, 400 bytes
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {403, R"({"detail":"Account suspended"})", "HTTP 403 Forbidden: Account suspended"},
        {500, html, "HTTP 500 Internal Server Error: " + html.substr(0, 180) + "..."},
        {502, "", "HTTP 502 Bad Gateway"},
        {400, R"({"detail":["too","many"]})", R"(HTTP 400 Bad Request: {"detail":["too","many"]})"},
        {401, R"({"detail":null})", R"(HTTP 401 Unauthorized: {"detail":null})"},
        {409, accents, "HTTP 409 Conflict: " + accents.substr(0, 360) + "..."},
        {302, "moved", "HTTP 302 Found: moved"},
    };
    for (const auto& c : cases) {
        AccountService service(c.status, c.body, "text/html");
        test::StderrCapture log;
        auto ticket = request_game_ticket("token", service.base_url());
        ASSERT_FALSE(ticket) << c.status;
        EXPECT_EQ(ticket.error(), c.error);
        // The whole body goes to the log, up to a thousand characters.
        EXPECT_EQ(log.text(), "[AUTH] /auth/game-token HTTP " + http_status_text(c.status) + ": " + c.body + "\n")
            << c.status;
    }
}

TEST(GameTicket, UnreadableTicketsAndUnreachableServicesAreNamed) {
    struct Case {
        std::string body;
        std::string mentions;
    };
    const Case cases[] = {{R"({"ticket":5})", "ticket"}, {R"({"tickets":"t"})", "ticket"}, {"not json", ""}};
    for (const auto& c : cases) {
        AccountService service(200, c.body);
        auto ticket = request_game_ticket("token", service.base_url());
        ASSERT_FALSE(ticket) << c.body;
        EXPECT_THAT(ticket.error(), StartsWith("Bad ticket response: "));
        EXPECT_THAT(ticket.error(), HasSubstr(c.mentions));
    }
    auto unreachable = request_game_ticket("token", "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()));
    ASSERT_FALSE(unreachable);
    EXPECT_THAT(unreachable.error(), StartsWith("Network error: "));
}

TEST(GameTicket, TheTaskSendsTheTicketOrThePrefixedError) {
    AccountService good(200, R"({"ticket":"abc"})");
    AccountService bad(403, R"({"detail":"No game access"})");
    auto [sender, receiver] = make_auth_event_channel();

    request_game_ticket_task("token", sender, good.base_url());
    request_game_ticket_task("token", sender, bad.base_url());

    auto first = receiver.try_receive();
    ASSERT_TRUE(first && first->get_if<AuthEvent::GameTicket>());
    EXPECT_EQ(first->get_if<AuthEvent::GameTicket>()->ticket, "abc");
    auto second = receiver.try_receive();
    ASSERT_TRUE(second && second->get_if<AuthEvent::Error>());
    EXPECT_EQ(second->get_if<AuthEvent::Error>()->message, "Game ticket failed: HTTP 403 Forbidden: No game access");
    EXPECT_FALSE(receiver.try_receive());
}

}  // namespace
}  // namespace vaelmoor
