// The application record's construction, without a window: its account
// jobs run against loopback services and the real credential store.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/launcher_app.hpp"
#include "harness/gui_harness.hpp"
#include "support/auth_events.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

TEST(Construction, StoredTokenSignsInSilentlyThroughTheRecordsChannel) {
    test::TestCredentialService credentials;
    ASSERT_TRUE(open_refresh_token_entry(credentials.name())->save("stored-1"));
    test::LoopbackService backend([](const test::ReceivedRequest& request) {
        if (request.path == "/auth/me/characters") return test::Reply{200, R"({"display_name":"Mira"})"};
        return test::Reply{200, R"({"access_token":"acc","refresh_token":"rotated-2"})"};
    });
    AccountSettings account{backend.base_url(), backend.base_url() + "/token", credentials.name()};
    test::GuiHarness harness;
    gui::CreationContext& context = harness.creation_context();

    auto app = build_app(context, account);
    auto event = test::wait_for_event(app->auth_receiver);

    ASSERT_TRUE(event);
    const auto* signed_in = event->get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_EQ(signed_in->refresh_token, "rotated-2");
    EXPECT_EQ(*open_refresh_token_entry(credentials.name())->load(), "rotated-2");
}

TEST(Construction, WithoutAStoredTokenNoSignInStarts) {
    test::TestCredentialService credentials;
    test::LoopbackService backend([](const test::ReceivedRequest&) { return test::Reply{500, ""}; });
    AccountSettings account{backend.base_url(), backend.base_url() + "/token", credentials.name()};
    test::GuiHarness harness;
    gui::CreationContext& context = harness.creation_context();

    auto app = build_app(context, account);
    // The record's own sender still reaches its receiver.
    app->auth_sender.send(AuthEvent::Error{"probe"});
    auto event = app->auth_receiver.try_receive();
    ASSERT_TRUE(event && event->get_if<AuthEvent::Error>());
    EXPECT_TRUE(backend.requests().empty());
}

TEST(Construction, BindsTheTicketRefreshServerWithAFreshSecretAndLogsOnlyItsPort) {
    test::TestCredentialService credentials;
    test::LoopbackService backend([](const test::ReceivedRequest&) { return test::Reply{500, ""}; });
    AccountSettings account{backend.base_url(), backend.base_url() + "/token", credentials.name()};
    test::GuiHarness harness;
    gui::CreationContext& context = harness.creation_context();

    test::StderrCapture log;
    auto first = build_app(context, account);
    auto second = build_app(context, account);
    ASSERT_TRUE(first->refresh_port && first->refresh_secret);
    ASSERT_TRUE(second->refresh_port && second->refresh_secret);
    EXPECT_EQ(first->refresh_secret->size(), 48u);
    EXPECT_EQ(first->refresh_secret->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first->refresh_secret, *second->refresh_secret);
    EXPECT_NE(*first->refresh_port, *second->refresh_port);
    EXPECT_THAT(log.lines(), ::testing::Contains("[LAUNCHER-IPC] Ticket server listening on 127.0.0.1:" +
                                                 std::to_string(*first->refresh_port)));

    // Its thread serves with the record's secret: authorized, but nothing
    // is stored.
    httplib::Client client("127.0.0.1", *first->refresh_port);
    auto answer = client.Post("/refresh", {{"Authorization", "Bearer " + *first->refresh_secret}}, "", "text/plain");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, R"({"error":"no refresh token in keyring"})");
    EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr(*first->refresh_secret)));
}

}  // namespace
}  // namespace vaelmoor
