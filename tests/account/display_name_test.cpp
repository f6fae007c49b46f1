#include "account/display_name.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/tokens.hpp"

namespace vaelmoor {
namespace {

using test::make_jwt;

TEST(ClaimsName, TakesTheFirstNonEmptyTextInPreferenceOrder) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"email":"e@x","nickname":"Nick","name":"Ann","preferred_username":"ann_p"})", "ann_p"},
        {R"({"preferred_username":"","name":"Ann"})", "Ann"},
        {R"({"preferred_username":7,"name":null,"nickname":"Nick","email":"e@x"})", "Nick"},
        {R"({"nickname":["N"],"email":"e@x"})", "e@x"},
        {R"({"sub":"123","name":""})", std::nullopt},
        {R"({})", std::nullopt},
        {" {\"name\":\"Ann\"}\n\t ", "Ann"},
        {R"({"name":"Ann"} x)", std::nullopt},
        {R"({"name":"Ann"}{})", std::nullopt},
        {R"([{"name":"Ann"}])", std::nullopt},
        {R"("Ann")", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [claims, expected] : cases)
        EXPECT_EQ(display_name_from_claims(make_jwt(claims)), expected) << claims;
}

TEST(ClaimsName, NeedsExactlyThreeParts) {
    const std::string payload =
        base64_encode(std::string_view(R"({"name":"Ann"})"), Base64Alphabet::url_safe, Base64Padding::none);
    EXPECT_EQ(display_name_from_claims("h." + payload + ".s"), "Ann");
    EXPECT_EQ(display_name_from_claims(".h." + payload + ".s"), std::nullopt);
    EXPECT_EQ(display_name_from_claims("h." + payload), std::nullopt);
    EXPECT_EQ(display_name_from_claims("h." + payload + ".s.x"), std::nullopt);
    EXPECT_EQ(display_name_from_claims(payload), std::nullopt);
    EXPECT_EQ(display_name_from_claims(""), std::nullopt);
}

TEST(ClaimsName, PayloadIsBase64UrlWithoutOrWithExactPadding) {
    // 14 bytes of claims: one padding character when padded.
    const std::string claims = R"({"name":"Ann"})";
    const std::string unpadded = base64_encode(claims, Base64Alphabet::url_safe, Base64Padding::none);
    const std::string padded = base64_encode(claims, Base64Alphabet::url_safe, Base64Padding::required);
    ASSERT_EQ(padded, unpadded + "=");
    EXPECT_EQ(display_name_from_claims(make_jwt(claims, /*padded=*/true)), "Ann");
    EXPECT_EQ(display_name_from_claims("h." + unpadded + "==.s"), std::nullopt);

    // Bytes whose standard encoding holds "+" and "/": only the URL-safe form counts.
    const std::string odd = R"({"name":"Ann","x":"???>>>"})";
    const std::string standard = base64_encode(odd, Base64Alphabet::standard, Base64Padding::none);
    ASSERT_NE(standard.find_first_of("+/"), std::string::npos);
    EXPECT_EQ(display_name_from_claims(make_jwt(odd)), "Ann");
    EXPECT_EQ(display_name_from_claims("h." + standard + ".s"), std::nullopt);
    EXPECT_EQ(display_name_from_claims("h.not base64!.s"), std::nullopt);
}

TEST(TokensName, IdentityTokenThenAccessTokenThenAdventurer) {
    const std::string ann = make_jwt(R"({"name":"Ann"})");
    const std::string bob = make_jwt(R"({"preferred_username":"bob"})");
    const std::string nameless = make_jwt(R"({"sub":"1"})");
    EXPECT_EQ(display_name_from_tokens(bob, ann), "Ann");
    EXPECT_EQ(display_name_from_tokens(bob, nameless), "bob");
    EXPECT_EQ(display_name_from_tokens(bob, std::nullopt), "bob");
    EXPECT_EQ(display_name_from_tokens(bob, "two.parts"), "bob");
    EXPECT_EQ(display_name_from_tokens("a.b", "a.b.c.d"), "Adventurer");
    EXPECT_EQ(display_name_from_tokens(nameless, std::nullopt), "Adventurer");
}

}  // namespace
}  // namespace vaelmoor
