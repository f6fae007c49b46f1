#include "account/registration.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/loopback_service.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using FieldErrors = std::map<std::string, std::vector<std::string>>;

struct RegisterRun {
    AuthEvent event;
    std::vector<test::ReceivedRequest> requests;
    std::vector<std::string> log;
};

RegisterRun register_with(test::Reply reply) {
    test::LoopbackService service([&](const test::ReceivedRequest&) { return reply; });
    auto [sender, receiver] = make_auth_event_channel();
    test::StderrCapture capture;
    register_account(sender, "ann_p", "ann@example.com", "Secret1!", "Secret1?", service.base_url());
    auto event = receiver.try_receive();
    EXPECT_TRUE(event);
    EXPECT_FALSE(receiver.try_receive());
    return {event ? std::move(*event) : AuthEvent(AuthEvent::Error{"no event"}), service.requests(), capture.lines()};
}

TEST(Registration, PostsTheFourKeysInByteOrder) {
    const auto run = register_with({201, R"({"status":"verify_email","email":"ann@example.com","message":"Check"})"});
    ASSERT_EQ(run.requests.size(), 1u);
    test::expect_request(
        run.requests[0],
        {"POST", "/auth/launcher-register", "application/json",
         R"({"email":"ann@example.com","password":"Secret1!","password_repeat":"Secret1?","username":"ann_p"})"});
}

TEST(Registration, AcceptedAccountCarriesTheAnswerAndTheVerifyFlag) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"status":"verify_email","email":"ann@example.com","message":"Check your inbox"})", true},
        {R"({"message":"Check your inbox","email":"ann@example.com","status":"active","id":5})", false},
        {R"({"status":"Verify_email","email":"ann@example.com","message":"Check your inbox"})", false},
        {R"({"status":"verify_email ","email":"ann@example.com","message":"Check your inbox"})", false},
        {R"(["verify_email","ann@example.com","Check your inbox"])", true},
    };
    for (const auto& [body, verify] : cases) {
        const auto run = register_with({201, body});
        const auto* registered = run.event.get_if<AuthEvent::Registered>();
        ASSERT_TRUE(registered) << body;
        EXPECT_EQ(registered->email, "ann@example.com");
        EXPECT_EQ(registered->message, "Check your inbox");
        EXPECT_EQ(registered->verify_email, verify) << body;
        EXPECT_THAT(run.log, IsEmpty());
    }
}

TEST(Registration, SuccessStatusWithoutARegisterResponseIsABadResponse) {
    for (const char* body : {"", "<html></html>", R"({"status":"verify_email","email":"a@b"})",
                             R"({"status":1,"email":"a@b","message":"m"})"}) {
        const auto run = register_with({200, body});
        const auto* failed = run.event.get_if<AuthEvent::RegistrationFailed>();
        ASSERT_TRUE(failed) << body;
        EXPECT_THAT(failed->message, StartsWith("Bad response from server: "));
        EXPECT_GT(failed->message.size(), std::string("Bad response from server: ").size());
        EXPECT_THAT(failed->field_errors, IsEmpty());
        EXPECT_FALSE(failed->offer_web_signup);
    }
}

TEST(Registration, RefusalMessageAndFieldsComeFromTheDetail) {
    struct Case {
        int status;
        std::string body;
        std::string message;
        FieldErrors fields;
    };
    const std::string fix = "Please fix the highlighted fields.";
    const Case cases[] = {
        {409, R"({"detail":"E-mail already registered"})", "E-mail already registered", {}},
        {409, R"({"detail":""})", "Sign-up failed (HTTP 409). Please try again.", {}},
        {422,
         R"({"detail":[{"loc":["body","email"],"msg":"bad e-mail","type":"value_error"},)"
         R"({"loc":["body","username"],"msg":"taken"}]})",
         fix,
         {{"email", {"bad e-mail"}}, {"username", {"taken"}}}},
        {422,
         R"({"detail":[{"msg":"no loc"},{"loc":["body",3],"msg":"ends in a number"},{"loc":[],"msg":"empty loc"},)"
         R"({"loc":"email","msg":"loc not a list"},{"loc":["password"]},{"loc":["password"],"msg":""},)"
         R"({"loc":["password"],"msg":7},"just text",null]})",
         fix,
         {{"form", {"no loc", "ends in a number", "empty loc", "loc not a list", "Invalid value", "Invalid value"}},
          {"password", {"Invalid value", "", "Invalid value"}}}},
        {422, R"({"detail":[]})", fix, {}},
        {400,
         R"({"detail":{"fields":{"password":["too short","no digit"]}}})",
         "Sign-up failed (HTTP 400). Please try again.",
         {{"password", {"too short", "no digit"}}}},
        {400,
         R"({"detail":{"message":"Check the form","fields":{"username":"not a list","email":["a",5,"b",null]}}})",
         "Check the form",
         {{"email", {"a", "b"}}, {"username", {}}}},
        {400, R"({"detail":{"message":"","fields":["email"]}})", "Sign-up failed (HTTP 400). Please try again.", {}},
        {400, R"({"detail":{"message":3}})", "Sign-up failed (HTTP 400). Please try again.", {}},
        {500, "Internal Server Error", "Sign-up failed (HTTP 500). Please try again.", {}},
        {500, R"({"detail":null})", "Sign-up failed (HTTP 500). Please try again.", {}},
        {500, R"({"detail":42})", "Sign-up failed (HTTP 500). Please try again.", {}},
        {500, R"({"detail":true})", "Sign-up failed (HTTP 500). Please try again.", {}},
        {500, R"({"error":"x"})", "Sign-up failed (HTTP 500). Please try again.", {}},
        {500, R"(["detail"])", "Sign-up failed (HTTP 500). Please try again.", {}},
        {503, "", "Sign-up failed (HTTP 503). Please try again.", {}},
    };
    const std::map<int, std::string> status_texts = {{400, "400 Bad Request"},
                                                     {409, "409 Conflict"},
                                                     {422, "422 Unprocessable Entity"},
                                                     {500, "500 Internal Server Error"},
                                                     {503, "503 Service Unavailable"}};
    for (const auto& c : cases) {
        const auto run = register_with({c.status, c.body});
        const auto* failed = run.event.get_if<AuthEvent::RegistrationFailed>();
        ASSERT_TRUE(failed) << c.body;
        EXPECT_EQ(failed->message, c.message) << c.body;
        EXPECT_EQ(failed->field_errors, c.fields) << c.body;
        EXPECT_FALSE(failed->offer_web_signup) << c.body;
        EXPECT_THAT(run.log,
                    ElementsAre("[AUTH] /auth/launcher-register HTTP " + status_texts.at(c.status) + ": " + c.body));
    }
}

TEST(Registration, WebSignUpIsOfferedExactlyForBadGateway) {
    const auto run = register_with({502, "<html><body>Bad Gateway</body></html>", "text/html"});
    const auto* failed = run.event.get_if<AuthEvent::RegistrationFailed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "Sign-up failed (HTTP 502). Please try again.");
    EXPECT_TRUE(failed->offer_web_signup);
    EXPECT_THAT(
        run.log,
        ElementsAre("[AUTH] /auth/launcher-register HTTP 502 Bad Gateway: <html><body>Bad Gateway</body></html>"));

    // The detail still speaks for a 502 that has one.
    const auto with_detail = register_with({502, R"({"detail":"Upstream down"})"});
    const auto* detailed = with_detail.event.get_if<AuthEvent::RegistrationFailed>();
    ASSERT_TRUE(detailed);
    EXPECT_EQ(detailed->message, "Upstream down");
    EXPECT_TRUE(detailed->offer_web_signup);

    for (int status : {500, 501, 503, 504}) {
        const auto other = register_with({status, ""});
        const auto* refused = other.event.get_if<AuthEvent::RegistrationFailed>();
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->offer_web_signup) << status;
    }
}

TEST(Registration, UnreachableServiceIsANetworkError) {
    auto [sender, receiver] = make_auth_event_channel();
    register_account(sender, "u", "e@x", "p", "p", test::unreachable_loopback_url());
    auto event = receiver.try_receive();
    ASSERT_TRUE(event);
    const auto* failed = event->get_if<AuthEvent::RegistrationFailed>();
    ASSERT_TRUE(failed);
    EXPECT_THAT(failed->message, StartsWith("Network error: "));
    EXPECT_GT(failed->message.size(), std::string("Network error: ").size());
    EXPECT_THAT(failed->field_errors, IsEmpty());
    EXPECT_FALSE(failed->offer_web_signup);
}

}  // namespace
}  // namespace vaelmoor
