/*
 * Sends three events through one channel from two sender handles, then reads them back on the same
 * thread and checks their order and fields.
 */
#include "account/auth_event.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {
namespace {

TEST(AuthEvents, ArriveInSendOrderWithTheirFields) {
    auto [sender, receiver] = make_auth_event_channel();
    // The copy feeds the same channel, so events sent in turn through both handles must come out
    // interleaved as sent, not grouped by handle.
    AuthEventSender job_copy = sender;
    job_copy.send(AuthEvent::SignedIn{"Mira", "access", std::nullopt});
    sender.send(AuthEvent::Error{"Game ticket failed: HTTP 500 Internal Server Error"});
    job_copy.send(AuthEvent::RegistrationFailed{"Please fix the errors", {{"email", {"taken"}}}, true});

    auto first = receiver.try_receive();
    ASSERT_TRUE(first);
    const auto* signed_in = first->get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_FALSE(signed_in->refresh_token);

    auto second = receiver.try_receive();
    ASSERT_TRUE(second && second->get_if<AuthEvent::Error>());

    auto third = receiver.try_receive();
    ASSERT_TRUE(third);
    const auto* failed = third->get_if<AuthEvent::RegistrationFailed>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->field_errors.at("email"), std::vector<std::string>{"taken"});
    EXPECT_TRUE(failed->offer_web_signup);

    // Three sends and three receives leave the channel empty.
    EXPECT_FALSE(receiver.try_receive());
}

}  // namespace
}  // namespace vaelmoor
