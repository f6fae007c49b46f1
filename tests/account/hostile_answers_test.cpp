// Account services that answer with hostile text: the bearer token or the
// password quoted back, forged log lines, terminal escapes and endless
// bodies. None of it may reach a log line, an error text or the screen as
// it came.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/display_name.hpp"
#include "account/game_ticket.hpp"
#include "account/password_login.hpp"
#include "account/registration.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view access_token = "acc3ss-T0KEN-2f9d1c";
constexpr std::string_view password = "pa55-w0rd-hunter2";
constexpr std::string_view forged = "\n[LAUNCHER] forged line\r\x1b[2J\xC2\x85[AUTH] also forged\xE2\x80\xA8";

// What the launcher sent, quoted back with the forgeries and a long tail.
std::string echo(const test::ReceivedRequest& request) {
    return "you sent " + request.header("Authorization") + " and " + request.body + std::string(forged) +
           std::string(20000, 'x');
}

// Answers every call with `status` and a body that quotes the request: as
// text, or as the JSON shapes each call reads its message from.
test::LoopbackService hostile_service(int status) {
    return test::LoopbackService([status](const test::ReceivedRequest& request) -> test::Reply {
        const std::string quoted = echo(request);
        if (request.path == "/auth/launcher-register")
            return {
                status,
                nlohmann::json{
                    {"detail", {{"message", quoted}, {"fields", {{"password", {quoted}}, {"email", {"bad\nline"}}}}}}}
                    .dump()};
        if (request.path == "/auth/game-token" && status == 403)
            return {status, nlohmann::json{{"detail", quoted}}.dump()};
        if (request.path == "/auth/me/characters" && status == 200)
            return {status, nlohmann::json{{"display_name", "Mira" + std::string(forged)}}.dump()};
        return {status, quoted, "text/plain"};
    });
}

// A text fit for one line: nothing of the secrets, no line breaks or other
// control characters, a bounded length.
void expect_defused(const std::string& text, std::size_t max_bytes) {
    EXPECT_THAT(text, Not(HasSubstr(std::string(access_token)))) << text;
    EXPECT_THAT(text, Not(HasSubstr(std::string(password)))) << text;
    for (const char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << text;
    EXPECT_THAT(text, Not(HasSubstr("\xC2\x85")));
    EXPECT_THAT(text, Not(HasSubstr("\xE2\x80\xA8")));
    EXPECT_LE(text.size(), max_bytes);
}

void expect_defused_log(const test::StderrCapture& capture) {
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        expect_defused(line, 4000);
        EXPECT_FALSE(line.starts_with("[LAUNCHER] forged")) << line;
    }
    // The forgery is still there to read.
    EXPECT_THAT(capture.text(), HasSubstr("[LAUNCHER] forged line"));
}

// Where the body is plain text, the forgery stands in its line as escapes.
constexpr std::string_view escaped_forgery = "\\n[LAUNCHER] forged line\\r\\x1b[2J\\u0085[AUTH] also forged\\u2028";

TEST(HostileAnswers, TheDisplayNameCallLogsNeitherTheTokenNorAForgedLine) {
    for (const int status : {401, 500}) {
        const auto service = hostile_service(status);
        test::StderrCapture capture;
        EXPECT_EQ(fetch_display_name(access_token, std::nullopt, service.base_url()), "Adventurer");
        expect_defused_log(capture);
        EXPECT_EQ(capture.lines().size(), 1u);
        EXPECT_THAT(capture.text(), HasSubstr("you sent Bearer [redacted] and " + std::string(escaped_forgery)));
    }
}

TEST(HostileAnswers, AServedDisplayNameIsShownOnOneLine) {
    const auto service = hostile_service(200);
    const std::string name = fetch_display_name(access_token, std::nullopt, service.base_url());
    expect_defused(name, 200);
    EXPECT_TRUE(name.starts_with("Mira\\n[LAUNCHER] forged line")) << name;
}

TEST(HostileAnswers, AGameTicketRefusalKeepsTheTokenOutOfTheLogAndTheError) {
    for (const int status : {403, 500}) {
        const auto service = hostile_service(status);
        test::StderrCapture capture;
        const auto ticket = request_game_ticket(access_token, service.base_url());
        ASSERT_FALSE(ticket);
        expect_defused_log(capture);
        expect_defused(ticket.error(), 800);
        EXPECT_TRUE(ticket.error().starts_with("HTTP " + std::to_string(status) + " ")) << ticket.error();
        EXPECT_THAT(ticket.error(), HasSubstr("you sent Bearer [redacted] and "));
        EXPECT_TRUE(ticket.error().ends_with("...")) << ticket.error();
    }
}

TEST(HostileAnswers, APasswordLoginRefusalKeepsThePasswordOutOfTheLog) {
    const auto service = hostile_service(401);
    const test::TestCredentialService credentials;
    AccountSettings settings;
    settings.api_base = service.base_url();
    settings.token_endpoint = test::unreachable_loopback_url();
    settings.credential_service = credentials.name();
    auto [sender, receiver] = make_auth_event_channel();
    test::StderrCapture capture;
    password_login(sender, "ann@example.com", std::string(password), settings);

    expect_defused_log(capture);
    EXPECT_THAT(capture.text(), HasSubstr(R"("password":"[redacted]"})" + std::string(escaped_forgery)));
    const auto event = receiver.try_receive();
    ASSERT_TRUE(event && std::holds_alternative<AuthEvent::Error>(event->value));
}

TEST(HostileAnswers, ARegistrationRefusalShowsTheServiceTextWithoutThePassword) {
    const auto service = hostile_service(422);
    auto [sender, receiver] = make_auth_event_channel();
    test::StderrCapture capture;
    register_account(sender, "ann_p", "ann@example.com", std::string(password), std::string(password),
                     service.base_url());

    expect_defused_log(capture);
    const auto event = receiver.try_receive();
    ASSERT_TRUE(event);
    const auto* refusal = std::get_if<AuthEvent::RegistrationFailed>(&event->value);
    ASSERT_TRUE(refusal);
    expect_defused(refusal->message, 800);
    EXPECT_THAT(refusal->message, HasSubstr("[redacted]"));
    ASSERT_EQ(refusal->field_errors.size(), 2u);
    for (const auto& [field, messages] : refusal->field_errors)
        for (const auto& message : messages) expect_defused(message, 800);
    EXPECT_THAT(refusal->field_errors.at("email"), Contains("bad\\nline"));
}

}  // namespace
}  // namespace vaelmoor
