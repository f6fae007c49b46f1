// The silent sign-in at start-up, end to end: the real credential store, a
// loopback identity provider and account service, the job thread.

#include "account/startup_sign_in.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/auth_events.hpp"
#include "support/credential_service.hpp"
#include "support/loopback_service.hpp"
#include "support/tokens.hpp"

namespace vaelmoor {
namespace {

using ::testing::IsEmpty;

class StartupSignIn : public ::testing::Test {
protected:
    StartupSignIn()
        : accounts_([](const test::ReceivedRequest& request) {
              if (request.path == "/auth/me/characters") return test::Reply{200, R"({"display_name":"Mira"})"};
              return test::Reply{404, ""};
          }) {}

    AccountSettings settings_for(const test::LoopbackService& provider) const {
        AccountSettings settings;
        settings.api_base = accounts_.base_url();
        settings.token_endpoint = provider.base_url() + "/application/o/token/";
        settings.credential_service = credentials_.name();
        return settings;
    }

    std::optional<std::string> stored() const {
        auto token = open_refresh_token_entry(credentials_.name())->load();
        return token ? *token : std::nullopt;
    }
    void store(const std::string& token) const {
        ASSERT_TRUE(open_refresh_token_entry(credentials_.name())->save(token));
    }

    // Starts the job as construction does and waits for its SignedIn.
    std::optional<AuthEvent::SignedIn> signed_in_by(const test::LoopbackService& provider) const {
        auto [sender, receiver] = make_auth_event_channel();
        EXPECT_TRUE(start_startup_sign_in(sender, settings_for(provider)));
        auto event = test::wait_for_event(receiver);
        if (!event || !event->get_if<AuthEvent::SignedIn>()) return std::nullopt;
        return *event->get_if<AuthEvent::SignedIn>();
    }

    // The stored token is gone once the job has cleared it, its last step.
    bool wait_until_cleared() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stored()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    test::TestCredentialService credentials_;
    test::LoopbackService accounts_;
};

TEST_F(StartupSignIn, RotatedTokenReplacesTheStoredOne) {
    store("stored-1");
    const std::string access = test::make_jwt(R"({"name":"Ann"})");
    test::LoopbackService provider([&](const test::ReceivedRequest&) {
        return test::Reply{200, R"({"access_token":")" + access +
                                    R"(","refresh_token":"rotated-2","expires_in":300,)"
                                    R"("id_token":")" +
                                    test::make_jwt(R"({"name":"Idt"})") + R"("})"};
    });
    const auto signed_in = signed_in_by(provider);

    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_EQ(signed_in->access_token, access);
    EXPECT_EQ(signed_in->refresh_token, "rotated-2");
    EXPECT_EQ(stored(), "rotated-2");

    const auto grants = provider.requests();
    ASSERT_EQ(grants.size(), 1u);
    test::expect_request(grants[0], {"POST", "/application/o/token/", "application/x-www-form-urlencoded",
                                     "grant_type=refresh_token&client_id=ovyx-launcher&refresh_token=stored-1"});
    const auto lookups = accounts_.requests();
    ASSERT_EQ(lookups.size(), 1u);
    test::expect_request(lookups[0], {"GET", "/auth/me/characters", "", "", access});
}

TEST_F(StartupSignIn, AnswerWithoutNewTokenKeepsTheStoredOne) {
    store("stored-1");
    test::LoopbackService provider([](const test::ReceivedRequest&) {
        return test::Reply{200, R"({"access_token":"acc"})"};
    });
    const auto signed_in = signed_in_by(provider);

    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->refresh_token, std::nullopt);
    EXPECT_EQ(stored(), "stored-1");
}

TEST_F(StartupSignIn, RefusedOrFailedExchangeClearsTheTokenAndSendsNothing) {
    const test::Reply refusals[] = {
        {400, R"({"error":"invalid_grant"})"}, {401, ""}, {500, "oops"}, {200, "not json"},
        {200, R"({"refresh_token":"r"})"},
    };
    for (const auto& refusal : refusals) {
        store("stored-1");
        test::LoopbackService provider([&](const test::ReceivedRequest&) { return refusal; });
        auto [sender, receiver] = make_auth_event_channel();

        ASSERT_TRUE(start_startup_sign_in(sender, settings_for(provider)));
        ASSERT_TRUE(wait_until_cleared()) << refusal.status << " " << refusal.body;
        EXPECT_EQ(provider.requests().size(), 1u);
        EXPECT_FALSE(receiver.try_receive()) << refusal.status << " " << refusal.body;
    }
    EXPECT_THAT(accounts_.requests(), IsEmpty());
}

TEST_F(StartupSignIn, UnreachableProviderClearsTheToken) {
    store("stored-1");
    AccountSettings settings;
    settings.api_base = accounts_.base_url();
    settings.token_endpoint = test::unreachable_loopback_url() + "/token";
    settings.credential_service = credentials_.name();
    auto [sender, receiver] = make_auth_event_channel();

    ASSERT_TRUE(start_startup_sign_in(sender, settings));
    ASSERT_TRUE(wait_until_cleared());
    EXPECT_FALSE(receiver.try_receive());
}

TEST_F(StartupSignIn, WithoutAStoredTokenNothingStarts) {
    test::LoopbackService provider([](const test::ReceivedRequest&) { return test::Reply{200, "{}"}; });
    auto [sender, receiver] = make_auth_event_channel();
    EXPECT_FALSE(start_startup_sign_in(sender, settings_for(provider)));
    EXPECT_THAT(provider.requests(), IsEmpty());
}

}  // namespace
}  // namespace vaelmoor
