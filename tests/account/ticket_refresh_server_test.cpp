// The ticket-refresh endpoint over real HTTP on its own thread, with the
// real credential store and a test identity provider and account service.

#include "account/ticket_refresh_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/jobs.hpp"
#include "support/credential_service.hpp"
#include "support/descriptors.hpp"
#include "support/loopback_service.hpp"
#include "support/process_run.hpp"
#include "support/raw_connection.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view secret = "0123456789abcdef0123456789abcdef0123456789abcdef";

using Answer = test::RawAnswer;
using Headers = std::vector<std::pair<std::string, std::string>>;

class TicketRefreshServer : public ::testing::Test {
protected:
    TicketRefreshServer() : backend_([this](const test::ReceivedRequest& request) { return reply(request); }) {
        // A connection limit that the dripping test goes past.
        auto server = start_loopback_server({.max_connections = max_connections});
        EXPECT_TRUE(server) << server.error();
        port_ = server->port();
        AccountSettings account{backend_.base_url(), backend_.base_url() + "/token", credentials_.name()};
        // Like construction: the thread owns the server for the rest of the
        // process.
        spawn_job([server = std::move(*server), account]() mutable {
            run_ticket_refresh_server(std::move(server), std::string(secret), account);
        });
    }

    // The identity provider's token endpoint and the account service's
    // ticket call, as the test sets them.
    test::Reply reply(const test::ReceivedRequest& request) {
        std::lock_guard lock(mutex_);
        if (request.path == "/token") return token_reply_;
        if (request.path == "/auth/game-token")
            return request.header("Authorization") == "Bearer acc-2" ? ticket_reply_
                                                                     : test::Reply{401, R"({"detail":"bad token"})"};
        return {404, ""};
    }

    // Sends "<method> <target>" with the headers as raw bytes, so that the
    // server sees them exactly as written here; every method but GET
    // carries a small body.
    Answer call(const std::string& request_line, const Headers& headers) {
        std::string request = request_line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
        const bool with_body = !request_line.starts_with("GET ");
        if (with_body) request += "Content-Type: text/plain\r\nContent-Length: 12\r\n";
        request += with_body ? "\r\nignored body" : "\r\n";
        test::RawConnection connection(port_);
        EXPECT_TRUE(connection.connected() && connection.send(request));
        const Answer answer = test::parse_answer(connection.read_all());
        EXPECT_NE(answer.status, 0) << "no answer to " << request_line;
        return answer;
    }
    Answer refresh(const std::string& authorization) {
        return call("POST /refresh", {{"Authorization", authorization}});
    }

    std::optional<std::string> stored() const {
        auto token = open_refresh_token_entry(credentials_.name())->load();
        return token ? *token : std::nullopt;
    }
    void store(const std::string& token) const {
        ASSERT_TRUE(open_refresh_token_entry(credentials_.name())->save(token));
    }
    std::vector<std::string> refresh_tokens_sent() const {
        std::vector<std::string> sent;
        for (const auto& request : backend_.requests())
            if (request.path == "/token") sent.push_back(request.body);
        return sent;
    }
    void set_replies(test::Reply token, test::Reply ticket) {
        std::lock_guard lock(mutex_);
        token_reply_ = std::move(token);
        ticket_reply_ = std::move(ticket);
    }

    std::mutex mutex_;
    test::Reply token_reply_{200, R"({"access_token":"acc-2","refresh_token":"rt-2"})"};
    test::Reply ticket_reply_{200, R"({"ticket":"fresh-ticket"})"};
    test::TestCredentialService credentials_;
    test::LoopbackService backend_;
    std::uint16_t port_ = 0;
    static constexpr std::size_t max_connections = 64;
};

TEST_F(TicketRefreshServer, WithoutTheExactBearerSecretTheAnswerIsUnauthorizedAndNothingIsLogged) {
    store("rt-1");
    test::StderrCapture log;
    const std::string secret_text(secret);
    const std::vector<Answer> answers = {
        call("POST /refresh", {}),
        refresh("bearer " + secret_text),
        refresh("Bearer " + secret_text.substr(0, 47)),
        refresh("Bearer " + secret_text + "0"),
        refresh(secret_text),
        // Header values reach the check exactly as sent, never decoded.
        refresh("Bearer%20" + secret_text),
        refresh("%42earer " + secret_text),
        // Unauthorized comes before the method and the path are looked at.
        call("GET /elsewhere", {}),
        call("BREW /refresh", {}),
    };
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.content_type, "text/plain; charset=UTF-8");
        EXPECT_EQ(answer.body, "unauthorized");
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(TicketRefreshServer, TheRightSecretOnAnotherMethodOrTargetIsNotFound) {
    store("rt-1");
    test::StderrCapture log;
    const Headers bearer{{"AUTHORIZATION", "Bearer " + std::string(secret)}};
    for (const char* request : {"GET /refresh", "POST /refresh?x=1", "POST /refresh/", "POST /Refresh", "POST /",
                                "POST /refresh#x", "BREW /refresh", "post /refresh"}) {
        const Answer answer = call(request, bearer);
        EXPECT_EQ(answer.status, 404) << request;
        EXPECT_EQ(answer.content_type, "text/plain; charset=UTF-8");
        EXPECT_EQ(answer.body, "not found");
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(backend_.requests().empty());
}

// Before any refresh: nothing is exchanged for a request whose body is
// broken, and only a request that goes on is told to send its body.
TEST_F(TicketRefreshServer, TheHeadAndTheWholeBodyAreCheckedBeforeAnyRefresh) {
    store("rt-1");
    test::StderrCapture log;
    const std::string authorization = "Authorization: Bearer " + std::string(secret) + "\r\n";
    const auto answer_to = [&](const std::string& head, const std::string& body) {
        test::RawConnection connection(port_);
        EXPECT_TRUE(connection.send(head + "Host: 127.0.0.1\r\n\r\n" + body));
        return connection.read_all();
    };
    for (const std::string body : {"zz\r\nhello\r\n0\r\n\r\n", "5\r\nhelloXX0\r\n\r\n"}) {
        const std::string answer =
            answer_to("POST /refresh HTTP/1.1\r\n" + authorization + "Transfer-Encoding: chunked\r\n", body);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << answer;
    }
    for (const std::string& head :
         {std::string("POST /refresh HTTP/1.1\r\n"), "POST /elsewhere HTTP/1.1\r\n" + authorization}) {
        const std::string answer = answer_to(head + "Expect: 100-continue\r\nContent-Length: 4\r\n", "");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 40")) << answer;
        EXPECT_THAT(answer, Not(HasSubstr("100 Continue")));
    }
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(TicketRefreshServer, WithoutAStoredTokenTheAnswerIsAnError) {
    test::StderrCapture log;
    const Answer answer = refresh("Bearer " + std::string(secret));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.content_type, "application/json");
    EXPECT_EQ(answer.body, R"({"error":"no refresh token in keyring"})");
    EXPECT_THAT(log.text(), AllOf(HasSubstr("[LAUNCHER-IPC] /refresh request received\n"),
                                  HasSubstr("[LAUNCHER-IPC] refresh failed: no refresh token in keyring\n")));
}

TEST_F(TicketRefreshServer, ARotatedTokenIsSavedBeforeTheFreshTicketIsAnswered) {
    store("rt-1");
    test::StderrCapture log;
    const Answer first = refresh("Bearer " + std::string(secret));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.content_type, "application/json");
    EXPECT_EQ(first.body, R"({"ticket":"fresh-ticket"})");
    EXPECT_EQ(stored(), "rt-2");

    // The next request starts from the rotated token; this answer rotates
    // nothing, so the store keeps it.
    set_replies({200, R"({"access_token":"acc-2"})"}, {200, R"({"ticket":"second"})"});
    const Answer second = refresh("Bearer " + std::string(secret));
    EXPECT_EQ(second.body, R"({"ticket":"second"})");
    EXPECT_EQ(stored(), "rt-2");
    EXPECT_THAT(refresh_tokens_sent(),
                ElementsAre("grant_type=refresh_token&client_id=ovyx-launcher&refresh_token=rt-1",
                            "grant_type=refresh_token&client_id=ovyx-launcher&refresh_token=rt-2"));

    const std::string text = log.text();
    std::vector<std::string> own;  // the server's lines, not the store's
    for (const auto& line : log.lines())
        if (line.starts_with("[LAUNCHER-IPC]")) own.push_back(line);
    EXPECT_THAT(own, ElementsAre("[LAUNCHER-IPC] /refresh request received",
                                 "[LAUNCHER-IPC] exchanging refresh_token at Authentik",
                                 "[LAUNCHER-IPC] exchange OK — got new refresh_token: true",
                                 "[LAUNCHER-IPC] minting fresh game ticket", "[LAUNCHER-IPC] /refresh request received",
                                 "[LAUNCHER-IPC] exchanging refresh_token at Authentik",
                                 "[LAUNCHER-IPC] exchange OK — got new refresh_token: false",
                                 "[LAUNCHER-IPC] minting fresh game ticket"));
    for (const std::string_view hidden : {std::string_view("rt-1"), std::string_view("rt-2"), secret})
        EXPECT_THAT(text, Not(HasSubstr(std::string(hidden))));
}

TEST_F(TicketRefreshServer, FailuresAreAnsweredAsJsonWithTheirTextEscaped) {
    store("rt-1");
    struct Case {
        test::Reply token;
        test::Reply ticket;
        std::string error;
    };
    const Case cases[] = {
        {{400, R"({"error":"invalid_grant"})"}, {}, "refresh exchange failed: Refresh failed: HTTP 400 Bad Request"},
        {{200, R"({"access_token":"acc-2"})"},
         {403, R"({"detail":"say \"no\"\nthen\\stop\ttab"})"},
         // The service's line break and tab stand as escapes in the one line.
         "HTTP 403 Forbidden: say \"no\"\\nthen\\stop\\ttab"},
        {{200, R"({"access_token":"acc-2"})"}, {200, R"({"ticket":7})"}, "Bad ticket response: "},
    };
    for (const auto& c : cases) {
        set_replies(c.token, c.ticket);
        test::StderrCapture log;
        const Answer answer = refresh("Bearer " + std::string(secret));
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.content_type, "application/json");
        const auto body = nlohmann::json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(body.is_object() && body.size() == 1 && body.contains("error")) << answer.body;
        EXPECT_TRUE(body["error"].get<std::string>().starts_with(c.error)) << answer.body;
        EXPECT_THAT(log.text(), HasSubstr("[LAUNCHER-IPC] refresh failed: " + c.error));
        EXPECT_EQ(stored(), "rt-1");  // a refused token is not cleared here
    }
    // No raw line break or bare quote inside the JSON string.
    set_replies(cases[1].token, cases[1].ticket);
    EXPECT_EQ(refresh("Bearer " + std::string(secret)).body,
              R"({"error":"HTTP 403 Forbidden: say \"no\"\\nthen\\stop\\ttab"})");
}

// Any local program may connect; connections that send their request a
// line at a time must not keep the game client's request waiting.
TEST_F(TicketRefreshServer, MalformedAnswersKeepTheirTokensAndTicketsOutOfLogAndAnswer) {
    store("rt-1");
    const std::pair<test::Reply, test::Reply> cases[] = {
        {{200, R"({"access_token":"acc-2","refresh_token":"rt-SECRET)"}, {}},
        {{200, "{\"access_token\":\"acc-SECRET\x01\"}"}, {}},
        {{200, R"({"access_token":"acc-2"})"}, {200, R"({"ticket":"ticket-SECRET)"}},
    };
    for (const auto& [token, ticket] : cases) {
        set_replies(token, ticket);
        test::StderrCapture log;
        const Answer answer = refresh("Bearer " + std::string(secret));
        EXPECT_EQ(answer.status, 500);
        EXPECT_THAT(answer.body, Not(HasSubstr("SECRET")));
        EXPECT_THAT(log.text(), HasSubstr("[LAUNCHER-IPC] refresh failed: "));
        EXPECT_THAT(log.text(), Not(HasSubstr("SECRET")));
    }
}

TEST_F(TicketRefreshServer, DrippingConnectionsDoNotKeepOtherRequestsWaiting) {
    store("rt-1");
    std::optional<test::DrippingConnections> drips;
    drips.emplace(port_, 3 * max_connections, "POST /refresh HTTP/1.1", std::chrono::milliseconds(500));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto timed = [](auto&& request) {
        const auto start = std::chrono::steady_clock::now();
        const Answer answer = request();
        return std::pair(answer, std::chrono::steady_clock::now() - start);
    };
    const auto [unauthorized, unauthorized_time] = timed([&] { return refresh("Bearer wrong"); });
    const auto [fresh, fresh_time] = timed([&] { return refresh("Bearer " + std::string(secret)); });
    drips.reset();

    EXPECT_EQ(unauthorized.status, 401);
    EXPECT_LT(unauthorized_time, std::chrono::seconds(1));
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body, R"({"ticket":"fresh-ticket"})");
    EXPECT_LT(fresh_time, std::chrono::seconds(1));
}

TEST(RefreshSecret, Is48LowerCaseHexDigitsAndNewEachTime) {
    auto first = make_refresh_secret();
    auto second = make_refresh_secret();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 48u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first, *second);
}

TEST(TicketRefreshStart, AFailedBindIsLoggedAndOffersNoEndpoint) {
    const auto result = test::run_in_child([] {
        // A listener bound once before: a sanitizer's first check of its
        // types needs a descriptor of its own.
        (void)start_loopback_server();
        test::forbid_new_descriptors();
        return start_ticket_refresh_server() ? 1 : 0;
    });
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_text,
              "[LAUNCHER] Could not bind local ticket-refresh server; reconnect will be unavailable\n");
}

}  // namespace
}  // namespace vaelmoor
