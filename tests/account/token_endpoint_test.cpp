#include "account/token_endpoint.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/loopback_server.hpp"
#include "support/loopback_service.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

HttpResponse answer(std::string body) {
    HttpResponse response;
    response.status = 200;
    response.body = std::move(body);
    return response;
}

TEST(TokenResponseReading, ReadsTheFourFieldsAndIgnoresOtherKeys) {
    struct Case {
        const char* body;
        TokenResponse expected;
    };
    const Case cases[] = {
        {R"({"access_token":"acc"})", {"acc", std::nullopt, std::nullopt, std::nullopt}},
        {R"({"access_token":"acc","refresh_token":"ref","expires_in":300,"id_token":"idt","token_type":"Bearer"})",
         {"acc", "ref", 300, "idt"}},
        {R"({"refresh_token":null,"expires_in":null,"id_token":null,"access_token":"acc"})",
         {"acc", std::nullopt, std::nullopt, std::nullopt}},
        {R"({"scope":{"a":[1,{"b":null}]},"extra":[true,"x"],"access_token":"acc","expires_in":18446744073709551615})",
         {"acc", std::nullopt, 18446744073709551615u, std::nullopt}},
        {R"(["acc","ref",60,"idt"])", {"acc", "ref", 60, "idt"}},
    };
    for (const auto& c : cases) {
        auto tokens = read_token_response(answer(c.body));
        ASSERT_TRUE(tokens) << c.body << ": " << tokens.error();
        EXPECT_EQ(tokens->access_token, c.expected.access_token) << c.body;
        EXPECT_EQ(tokens->refresh_token, c.expected.refresh_token) << c.body;
        EXPECT_EQ(tokens->expires_in, c.expected.expires_in) << c.body;
        EXPECT_EQ(tokens->id_token, c.expected.id_token) << c.body;
    }
}

TEST(TokenResponseReading, RefusesTheWholeAnswerForOneBadField) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"refresh_token":"ref"})", "access_token"},
        {R"({"access_token":"a","access_token":"b"})", "access_token"},
        {R"({"access_token":"a","refresh_token":"r","refresh_token":"r"})", "refresh_token"},
        {R"({"access_token":7})", ""},
        {R"({"access_token":"a","id_token":false})", ""},
        {R"({"access_token":"a","expires_in":-1})", ""},
        {R"({"access_token":"a","expires_in":1.5})", ""},
        {R"({"access_token":"a","expires_in":"60"})", ""},
        {"not json", ""},
        {"", ""},
        {R"({"access_token":"a"} trailing)", ""},
        {R"("acc")", ""},
    };
    for (const auto& [body, named] : cases) {
        auto tokens = read_token_response(answer(body));
        ASSERT_FALSE(tokens) << body;
        EXPECT_FALSE(tokens.error().empty()) << body;
        EXPECT_THAT(tokens.error(), HasSubstr(named)) << body;
    }
}

// The error goes into log lines and answers: it keeps where the answer went
// wrong, never the tokens in it.
TEST(TokenResponseReading, AMalformedAnswerKeepsItsTokensOutOfTheError) {
    for (const char* body : {R"({"access_token":"acc-SECRET","refresh_token":"ref-SECRET)",
                             "{\"access_token\":\"acc-SECRET\x01\",\"refresh_token\":\"ref-SECRET\"}"}) {
        auto tokens = read_token_response(answer(body));
        ASSERT_FALSE(tokens) << body;
        EXPECT_THAT(tokens.error(), Not(HasSubstr("SECRET")));
        EXPECT_THAT(tokens.error(), HasSubstr("at line 1, column "));
    }
}

TEST(TokenResponseReading, BodyThatBrokeOffGivesTheReadError) {
    HttpResponse response = answer(R"({"access_token":"a"})");
    response.body_error = "connection cut after 20 bytes";
    auto tokens = read_token_response(response);
    ASSERT_FALSE(tokens);
    EXPECT_THAT(tokens.error(), HasSubstr("connection cut after 20 bytes"));
}

TEST(TokenRefresh, PostsTheThreePairFormAndReadsTheAnswer) {
    test::LoopbackService provider([](const test::ReceivedRequest&) {
        return test::Reply{200, R"({"access_token":"new-acc","refresh_token":"new-ref","expires_in":3600})"};
    });
    auto tokens = refresh_access_token("r e+f/=&%", provider.base_url() + "/application/o/token/");

    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(tokens->access_token, "new-acc");
    EXPECT_EQ(tokens->refresh_token, "new-ref");
    const auto requests = provider.requests();
    ASSERT_EQ(requests.size(), 1u);
    test::expect_request(requests[0],
                         {"POST", "/application/o/token/", "application/x-www-form-urlencoded",
                          "grant_type=refresh_token&client_id=ovyx-launcher&refresh_token=r+e%2Bf%2F%3D%26%25"});
}

TEST(TokenRefresh, EachFailureHasItsText) {
    struct Case {
        test::Reply reply;
        std::string error_start;  // for a refusal, the whole text: its body is not read
        std::string error_holds;
    };
    const Case cases[] = {
        {{400, R"({"error":"invalid_grant"})"}, "Refresh failed: HTTP 400 Bad Request", ""},
        {{401, ""}, "Refresh failed: HTTP 401 Unauthorized", ""},
        {{503, "down"}, "Refresh failed: HTTP 503 Service Unavailable", ""},
        {{599, ""}, "Refresh failed: HTTP 599 <unknown status code>", ""},
        {{200, "<html>gateway</html>", "text/html"}, "Bad token response: ", ""},
        {{200, R"({"refresh_token":"r"})"}, "Bad token response: ", "access_token"},
    };
    for (const auto& c : cases) {
        test::LoopbackService provider([&](const test::ReceivedRequest&) { return c.reply; });
        test::StderrCapture capture;
        auto tokens = refresh_access_token("stored", provider.base_url() + "/token");
        ASSERT_FALSE(tokens) << c.reply.status;
        if (c.reply.status == 200) {
            EXPECT_THAT(tokens.error(), StartsWith(c.error_start));
            EXPECT_GT(tokens.error().size(), c.error_start.size());
            EXPECT_THAT(tokens.error(), HasSubstr(c.error_holds));
        } else {
            EXPECT_EQ(tokens.error(), c.error_start);
        }
        // The refresh writes nothing of its own to the log.
        EXPECT_EQ(capture.text(), "");
    }
}

TEST(TokenRefresh, UnreachableEndpointIsANetworkError) {
    auto tokens = refresh_access_token("stored", test::unreachable_loopback_url() + "/token");
    ASSERT_FALSE(tokens);
    EXPECT_THAT(tokens.error(), StartsWith("Network error: "));
    EXPECT_GT(tokens.error().size(), std::string("Network error: ").size());
}

}  // namespace
}  // namespace vaelmoor

namespace vaelmoor {
namespace {

// An identity provider that streams its answers: an endless token answer,
// and a refusal whose body trickles for longer than the total timeout.
class StreamingProvider : public ::testing::Test {
protected:
    void SetUp() override {
        server.routes().Post("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
                const std::string piece = offset == 0 ? R"({"access_token":")" : std::string(65536, 'a');
                return sink.write(piece.data(), piece.size());
            });
        });
        server.routes().Post("/refused", [](const httplib::Request&, httplib::Response& res) {
            res.status = 400;
            res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
                if (offset > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
                return sink.write("{", 1);
            });
        });
        server.start();
    }
    test::LoopbackServer server;
};

TEST_F(StreamingProvider, AnEndlessTokenAnswerIsCutAtTheLimit) {
    auto tokens = refresh_access_token("rt", server.base_url() + "/endless");
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), "Bad token response: response body larger than 1 MB");
}

TEST_F(StreamingProvider, ARefusedRefreshDoesNotWaitForItsBody) {
    const auto start = std::chrono::steady_clock::now();
    auto tokens = refresh_access_token("rt", server.base_url() + "/refused");
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), "Refresh failed: HTTP 400 Bad Request");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vaelmoor
