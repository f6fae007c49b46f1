// The name lookup at the account service, and its fall-back to the claims.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "account/display_name.hpp"
#include "support/loopback_service.hpp"
#include "support/stderr_capture.hpp"
#include "support/tokens.hpp"

namespace vaelmoor {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

// What one lookup leaves behind: its result, the lines it wrote to standard error and the requests
// the service received.
struct Lookup {
    std::string name;
    std::vector<std::string> log;
    std::vector<test::ReceivedRequest> requests;
};

Lookup look_up(test::Reply reply, const std::string& access, const std::optional<std::string>& id_token) {
    // The service gives the same reply to every request, so a repeated call would show up in the
    // recorded requests, not as a different answer.
    test::LoopbackService service([&](const test::ReceivedRequest&) { return reply; });
    test::StderrCapture capture;
    std::string name = fetch_display_name(access, id_token, service.base_url());
    return {std::move(name), capture.lines(), service.requests()};
}

TEST(DisplayNameLookup, AsksTheAccountServiceWithTheBearerToken) {
    const auto lookup = look_up({200, R"({"display_name":"  Mira the Bold ","characters":[{"id":1}]})"}, "acc-token",
                                test::make_jwt(R"({"name":"Ann"})"));
    // The service's name is taken exactly as sent, with the spaces around it kept.
    EXPECT_EQ(lookup.name, "  Mira the Bold ");
    EXPECT_THAT(lookup.log, IsEmpty());
    ASSERT_EQ(lookup.requests.size(), 1u);
    test::expect_request(lookup.requests[0], {"GET", "/auth/me/characters", "", "", "acc-token"});
}

TEST(DisplayNameLookup, FailedLookupLogsOnceAndTheClaimsDecide) {
    // The two tokens name different people, so the result shows which one was used: "Ann" from the
    // identity token, whose empty first choice is skipped, or the address from the access token
    // when there is no identity token.
    const std::string id_token = test::make_jwt(R"({"preferred_username":"","name":"Ann"})");
    const std::string access = test::make_jwt(R"({"email":"bob@example.com"})");
    struct Case {
        test::Reply reply;
        std::optional<std::string> id_token;
        std::string name;
        std::string log_line;  // the whole line, or its start when it ends in the parser's text
    };
    // An empty, null or absent name counts as no name, while a number or a repeated key makes the
    // whole answer bad JSON. Either way the name falls back to the claims.
    const Case cases[] = {
        {{401, "token expired"}, id_token, "Ann", "[AUTH] /auth/me/characters HTTP 401 Unauthorized: token expired"},
        {{500, ""}, std::nullopt, "bob@example.com", "[AUTH] /auth/me/characters HTTP 500 Internal Server Error: "},
        {{200, R"({"display_name":""})"},
         id_token,
         "Ann",
         R"([AUTH] /auth/me/characters returned no display_name; body={"display_name":""})"},
        {{200, R"({"display_name":null})"},
         id_token,
         "Ann",
         R"([AUTH] /auth/me/characters returned no display_name; body={"display_name":null})"},
        {{200, R"({"characters":[]})"},
         std::nullopt,
         "bob@example.com",
         R"([AUTH] /auth/me/characters returned no display_name; body={"characters":[]})"},
        {{200, "<html>", "text/html"}, id_token, "Ann", "[AUTH] /auth/me/characters bad JSON: "},
        {{200, R"({"display_name":5})"}, id_token, "Ann", "[AUTH] /auth/me/characters bad JSON: "},
        {{200, R"({"display_name":"a","display_name":"b"})"}, id_token, "Ann", "[AUTH] /auth/me/characters bad JSON: "},
    };
    for (const auto& c : cases) {
        const auto lookup = look_up(c.reply, access, c.id_token);
        EXPECT_EQ(lookup.name, c.name) << c.reply.body;
        ASSERT_EQ(lookup.log.size(), 1u) << c.reply.body;
        EXPECT_THAT(lookup.log[0], StartsWith(c.log_line));
        if (c.log_line.ends_with("bad JSON: ")) {
            EXPECT_TRUE(lookup.log[0].ends_with(" body=" + c.reply.body)) << lookup.log[0];
            // The parser's wording is not fixed, but there must be some. For "<html>" the start
            // has 37 characters, " body=" 6 and the body 6, so the line needs more than 49.
            EXPECT_GT(lookup.log[0].size(), c.log_line.size() + std::string(" body=").size() + c.reply.body.size());
        } else {
            EXPECT_EQ(lookup.log[0], c.log_line);
        }
    }
}

TEST(DisplayNameLookup, UnreachableServiceFallsBackWithoutALogLine) {
    // Serves as the access token in each case and carries no name, so only the identity token can
    // improve on "Adventurer".
    const std::string nameless = test::make_jwt(R"({"sub":"1"})");
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {test::make_jwt(R"({"nickname":"Nick"})"), "Nick"},
        {nameless, "Adventurer"},
        {std::nullopt, "Adventurer"},
        {"two.parts", "Adventurer"},
    };
    for (const auto& [id_token, name] : cases) {
        test::StderrCapture capture;
        EXPECT_EQ(fetch_display_name(nameless, id_token, test::unreachable_loopback_url()), name);
        // Unlike an answer with an error status, a failed connection leaves no log line.
        EXPECT_EQ(capture.text(), "");
    }
}

TEST(DisplayNameLookup, AccessTokenUnfitForAHeaderNeverLeavesTheMachine) {
    // The claims of a token with a line feed still name the player.
    const std::string access = test::make_jwt(R"({"name":"Ann"})") + "\nX-Injected: 1";
    const auto lookup = look_up({200, R"({"display_name":"Mira"})"}, access, std::nullopt);
    // The token is refused before a request is made; "Ann" below, not the service's "Mira",
    // confirms it.
    EXPECT_THAT(lookup.requests, IsEmpty());
    EXPECT_THAT(lookup.log, IsEmpty());
    EXPECT_EQ(lookup.name, "Ann");
}

}  // namespace
}  // namespace vaelmoor
