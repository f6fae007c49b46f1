/*
 * Checks Base64 in both directions and SHA-256 against known results. Decoding yields either bytes
 * or an error text, and it accepts just the one text that encoding with the same alphabet and
 * padding would give.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/sha256.hpp"

namespace vaelmoor {
namespace {

// Builds the string from iterators, so a zero byte would not cut it short.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Base64, EncodesTheRfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(std::string_view(plain)), encoded);
        auto decoded = base64_decode(encoded);
        // Stops the test before the result is dereferenced, which is valid only when decoding
        // succeeded.
        ASSERT_TRUE(decoded) << encoded << ": " << decoded.error();
        EXPECT_EQ(text_of(*decoded), plain);
    }
}

TEST(Base64, UrlSafeWithoutPadding) {
    // The bits 11111011 11111111 11111110 regroup into the sixes 62, 63, 63, 62. Those are the two
    // values on which the alphabets differ: "+" and "/" against "-" and "_".
    const std::string bytes = "\xfb\xff\xfe";
    EXPECT_EQ(base64_encode(bytes), "+//+");
    EXPECT_EQ(base64_encode(bytes, Base64Alphabet::url_safe, Base64Padding::none), "-__-");
    EXPECT_EQ(base64_encode(std::string_view("f"), Base64Alphabet::url_safe, Base64Padding::none), "Zg");
    auto decoded = base64_decode("Zm8", Base64Alphabet::url_safe, Base64Padding::none);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(text_of(*decoded), "fo");
}

TEST(Base64, RefusesEveryNonCanonicalText) {
    struct Case {
        const char* text;
        Base64Alphabet alphabet;
        Base64Padding padding;
    };
    // Each entry breaks one rule for its alphabet and padding. For "Zh==", the two characters
    // carry 12 bits but one byte needs 8; "h" is 33, binary 100001, so its low four bits are 0001
    // where the canonical "Zg==" has 0000.
    const Case refused[] = {
        {"Zg", Base64Alphabet::standard, Base64Padding::required},      // padding missing
        {"Zg=", Base64Alphabet::standard, Base64Padding::required},     // padding short
        {"Zm8==", Base64Alphabet::standard, Base64Padding::required},   // too much padding
        {"Zh==", Base64Alphabet::standard, Base64Padding::required},    // unused bits set
        {"-__-", Base64Alphabet::standard, Base64Padding::required},    // URL-safe characters
        {"+//+", Base64Alphabet::url_safe, Base64Padding::none},        // standard characters
        {"Zg==", Base64Alphabet::url_safe, Base64Padding::none},        // padding where none belongs
        {"Z", Base64Alphabet::url_safe, Base64Padding::none},           // impossible length
        {"Zm 9v", Base64Alphabet::standard, Base64Padding::required},   // white space
        {"Zm9v\n", Base64Alphabet::standard, Base64Padding::required},  // line end
    };
    for (const auto& c : refused) EXPECT_FALSE(base64_decode(c.text, c.alphabet, c.padding)) << c.text;
}

TEST(Base64, ErrorNamesTheByteAndOffset) {
    // The standard alphabet is the default here, so "-" is foreign to it. The message gives the
    // byte as a decimal number, 45, and counts offsets from zero.
    auto decoded = base64_decode("Zm9-");
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "Invalid byte 45, offset 3.");
}

TEST(Sha256, KnownDigestsInHex) {
    EXPECT_EQ(hex_digest(sha256(std::string_view(""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Splitting the input over several update calls must not change the digest: "ab" and then "c"
    // gives that of "abc".
    Sha256 hasher;
    hasher.update(std::string_view("ab"));
    hasher.update(std::string_view("c"));
    EXPECT_EQ(hex_digest(hasher.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vaelmoor
