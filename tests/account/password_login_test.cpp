// Password login against a loopback account service and the real credential store.

#include "account/password_login.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/auth_events.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"
#include "support/stderr_capture.hpp"
#include "support/tokens.hpp"

namespace vaelmoor {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

struct LoginRun {
    std::optional<AuthEvent> event;
    std::vector<std::string> log;
};

class PasswordLogin : public ::testing::Test {
protected:
    AccountSettings settings_for(const test::LoopbackService& service) {
        AccountSettings settings;
        settings.api_base = service.base_url();
        settings.token_endpoint = test::unreachable_loopback_url();
        settings.credential_service = credentials_.name();
        return settings;
    }

    LoginRun login(const AccountSettings& settings, std::string email = "ann@example.com",
                   std::string password = "hunter2") {
        auto [sender, receiver] = make_auth_event_channel();
        test::StderrCapture capture;
        password_login(sender, std::move(email), std::move(password), settings);
        LoginRun run{receiver.try_receive(), capture.lines()};
        // Exactly one event.
        EXPECT_FALSE(receiver.try_receive());
        return run;
    }

    std::optional<std::string> stored() const {
        auto entry = open_refresh_token_entry(credentials_.name());
        auto token = entry->load();
        return token ? *token : std::nullopt;
    }
    void store(const std::string& token) const {
        ASSERT_TRUE(open_refresh_token_entry(credentials_.name())->save(token));
    }

    test::TestCredentialService credentials_;
};

TEST_F(PasswordLogin, PostsCompactCredentialsStoresTheTokenThenAsksForTheName) {
    const std::string access = test::make_jwt(R"({"name":"FromClaims"})");
    std::optional<std::string> stored_when_name_asked;
    test::LoopbackService service([&](const test::ReceivedRequest& request) {
        if (request.path == "/auth/me/characters") {
            stored_when_name_asked = stored();
            return test::Reply{200, R"({"display_name":"Mira","characters":[]})"};
        }
        return test::Reply{200, R"({"access_token":")" + access + R"(","refresh_token":"ref-1","expires_in":300})"};
    });

    const std::string password = "p\"w\\ö";
    const auto run = login(settings_for(service), "ann@example.com", password);

    ASSERT_TRUE(run.event);
    const auto* signed_in = run.event->get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_EQ(signed_in->access_token, access);
    EXPECT_EQ(signed_in->refresh_token, "ref-1");
    EXPECT_EQ(stored(), "ref-1");
    EXPECT_EQ(stored_when_name_asked, "ref-1");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    test::expect_request(requests[0], {"POST", "/auth/launcher-login", "application/json",
                                       R"({"email":"ann@example.com","password":"p\"w\\ö"})"});
    test::expect_request(requests[1], {"GET", "/auth/me/characters", "", "", access});
    // Neither the password, as typed or as sent, nor the refresh token.
    for (const auto& line : run.log) {
        EXPECT_THAT(line, Not(HasSubstr(password)));
        EXPECT_THAT(line, Not(HasSubstr(R"(p\"w\\ö)")));
        EXPECT_THAT(line, Not(HasSubstr("ref-1")));
    }
}

TEST_F(PasswordLogin, AnswerWithoutRefreshTokenStoresNothing) {
    store("earlier");
    test::LoopbackService service([](const test::ReceivedRequest& request) {
        if (request.path == "/auth/me/characters") return test::Reply{200, R"({"display_name":"Mira"})"};
        return test::Reply{200, R"({"access_token":"acc"})"};
    });

    const auto run = login(settings_for(service));

    ASSERT_TRUE(run.event);
    const auto* signed_in = run.event->get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->refresh_token, std::nullopt);
    EXPECT_EQ(stored(), "earlier");
    EXPECT_THAT(run.log, Not(Contains(StartsWith("[KEYRING]"))));
}

TEST_F(PasswordLogin, EveryFailingStatusGivesTheSameTextAndLogsTheRealOne) {
    store("earlier");
    const std::pair<int, std::string> cases[] = {
        {400, "400 Bad Request"},           {401, "401 Unauthorized"},          {403, "403 Forbidden"},
        {429, "429 Too Many Requests"},     {500, "500 Internal Server Error"}, {404, "404 Not Found"},
        {599, "599 <unknown status code>"},
    };
    for (const auto& [status, status_text] : cases) {
        const std::string body = R"({"detail":"no such user )" + std::to_string(status) + R"("})";
        test::LoopbackService service([&](const test::ReceivedRequest&) { return test::Reply{status, body}; });
        const auto run = login(settings_for(service));

        ASSERT_TRUE(run.event) << status;
        const auto* error = run.event->get_if<AuthEvent::Error>();
        ASSERT_TRUE(error) << status;
        EXPECT_EQ(error->message, "Invalid credentials, or use Discord button below");
        EXPECT_THAT(run.log, Contains("[AUTH] /auth/launcher-login HTTP " + status_text + ": " + body));
        EXPECT_EQ(service.requests().size(), 1u) << status;
    }
    EXPECT_EQ(stored(), "earlier");
}

TEST_F(PasswordLogin, UnreadableTokenAnswerIsABadTokenResponse) {
    for (const char* body : {"<html>ok</html>", R"({"refresh_token":"ref"})", ""}) {
        test::LoopbackService service([&](const test::ReceivedRequest&) { return test::Reply{200, body}; });
        const auto run = login(settings_for(service));

        ASSERT_TRUE(run.event) << body;
        const auto* error = run.event->get_if<AuthEvent::Error>();
        ASSERT_TRUE(error) << body;
        EXPECT_THAT(error->message, StartsWith("Bad token response: "));
        EXPECT_GT(error->message.size(), std::string("Bad token response: ").size());
        EXPECT_EQ(service.requests().size(), 1u) << body;
    }
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(PasswordLogin, UnreachableServiceIsANetworkError) {
    AccountSettings settings;
    settings.api_base = test::unreachable_loopback_url();
    settings.credential_service = credentials_.name();
    const auto run = login(settings);

    ASSERT_TRUE(run.event);
    const auto* error = run.event->get_if<AuthEvent::Error>();
    ASSERT_TRUE(error);
    EXPECT_THAT(error->message, StartsWith("Network error: "));
    EXPECT_GT(error->message.size(), std::string("Network error: ").size());
}

}  // namespace
}  // namespace vaelmoor
