// The ticket-refresh endpoint over real HTTP on its own thread, with the
// real credential store and a test identity provider and account service.

#include "account/ticket_refresh_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/jobs.hpp"
#include "support/credential_service.hpp"
#include "support/descriptors.hpp"
#include "support/loopback_service.hpp"
#include "support/process_run.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view secret = "0123456789abcdef0123456789abcdef0123456789abcdef";

struct Answer {
    int status = 0;
    std::string content_type;
    std::string body;
};

class TicketRefreshServer : public ::testing::Test {
protected:
    TicketRefreshServer() : backend_([this](const test::ReceivedRequest& request) { return reply(request); }) {
        auto server = start_loopback_server();
        EXPECT_TRUE(server) << server.error();
        port_ = server->port();
        AccountSettings account{backend_.base_url(), backend_.base_url() + "/token", credentials_.name()};
        // Like construction: the thread owns the server for the rest of the
        // process.
        spawn_job([server = std::make_shared<LoopbackServer>(std::move(*server)), account] {
            run_ticket_refresh_server(std::move(*server), std::string(secret), account);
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

    Answer call(const std::string& request_line, const httplib::Headers& headers) {
        httplib::Client client("127.0.0.1", port_);
        client.set_url_encode(false);
        const std::size_t space = request_line.find(' ');
        const std::string method = request_line.substr(0, space), target = request_line.substr(space + 1);
        httplib::Result result =
            method == "GET" ? client.Get(target, headers) : client.Post(target, headers, "ignored body", "text/plain");
        EXPECT_TRUE(result) << "no answer";
        if (!result) return {};
        return {result->status, result->get_header_value("Content-Type"), result->body};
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
        // Unauthorized comes before the path is looked at.
        call("GET /elsewhere", {}),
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
    const httplib::Headers bearer{{"AUTHORIZATION", "Bearer " + std::string(secret)}};
    for (const char* request : {"GET /refresh", "POST /refresh?x=1", "POST /refresh/", "POST /Refresh", "POST /"}) {
        const Answer answer = call(request, bearer);
        EXPECT_EQ(answer.status, 404) << request;
        EXPECT_EQ(answer.content_type, "text/plain; charset=UTF-8");
        EXPECT_EQ(answer.body, "not found");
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
         "HTTP 403 Forbidden: say \"no\"\nthen\\stop\ttab"},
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
              R"({"error":"HTTP 403 Forbidden: say \"no\"\nthen\\stop\ttab"})");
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
