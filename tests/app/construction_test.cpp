// The application record's construction, without a window: its account
// jobs run against loopback services and the real credential store.

#include <gtest/gtest.h>

#include "app/launcher_app.hpp"
#include "support/auth_events.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"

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
    gui::CreationContext context;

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
    gui::CreationContext context;

    auto app = build_app(context, account);
    // The record's own sender still reaches its receiver.
    app->auth_sender.send(AuthEvent::Error{"probe"});
    auto event = app->auth_receiver.try_receive();
    ASSERT_TRUE(event && event->get_if<AuthEvent::Error>());
    EXPECT_TRUE(backend.requests().empty());
}

}  // namespace
}  // namespace vaelmoor
