/*
 * Checks verify_manifest_signature from texts it must accept through its several kinds of refusal,
 * comparing error texts and, where it matters, the log. A test signs a JSON object, splices the
 * base64 signature in as the first member and passes the result to verify, which captures stderr
 * around the call. The signature is made over the text before that member is added, so acceptance
 * depends on the verifier leaving the member out of the signed content. One generated key is
 * shared by the tests through default arguments; a few tests use a second key or a hand-made one.
 */
#include "update/signature.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base64.hpp"
#include "release_signing.hpp"
#include "support/stderr_capture.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

constexpr std::string_view tampering = "Manifest signature verification FAILED - possible tampering!";
constexpr std::string_view unsigned_error = "Manifest is unsigned and signatures are required";
// The line break belongs to the value because the captured log is compared as a whole. Equality
// therefore also shows that the line was written once and that nothing else was logged.
constexpr std::string_view verified_line = "[LAUNCHER] Manifest signature verified OK\n";

// The key is generated on the first call and kept for the whole process. Signing and checking must
// see the same key, since signature_of and verify both fall back on this function.
const ReleaseKey& release_key() {
    static const ReleaseKey key = ReleaseKey::generate().value();
    return key;
}

// The odd spellings are deliberate: 1.50, 1e2, -0 and an escaped letter give the canonical form
// something to normalise. AnyChangeOfValueIsTampering searches for exact pieces of this text, so
// changing even the spacing here can make its lookups fail.
const std::string body = R"({"version": "1.2.0", "build_time": "2024-05-01T12:00:00Z", "base_url": null,
  "files": {"a.txt": {"hash": "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824", "size": 5,
                      "ratio": 1.50}},
  "deleted_files": ["old.txt"],
  "extra": {"b": 1, "a": [1e2, "caf\u00e9", -0]}})";

// `object_text` with a "signature" member put in front of its members.
std::string with_signature(std::string_view object_text, std::string_view signature) {
    // The text is cut just after the first brace, so {"a": 1} becomes {"signature": "S", "a": 1}.
    // The object needs at least one member, otherwise the added comma would be left dangling. The
    // signature goes in unescaped, which lets a caller pass a JSON escape inside it.
    const auto brace = object_text.find('{');
    return std::string(object_text.substr(0, brace + 1)) + "\"signature\": \"" + std::string(signature) + "\", " +
           std::string(object_text.substr(brace + 1));
}

// Takes the text without its signature member; with_signature adds that afterwards. A signing
// error makes value() throw, which fails the calling test.
std::string signature_of(std::string_view text, const ReleaseKey& key = release_key()) {
    return manifest_signature(text, key).value();
}

struct Outcome {
    std::expected<Manifest, std::string> result;
    std::string log;
};

// The capture has to exist before the call and still be alive when its text is read, so the log
// holds what this one verification wrote.
Outcome verify(std::string_view text, std::string_view public_key = release_key().public_key_hex()) {
    test::StderrCapture capture;
    auto result = verify_manifest_signature(text, public_key);
    return {std::move(result), capture.text()};
}

TEST(VerifyManifestSignature, AcceptsTheSignedManifestAndLogsOnce) {
    const auto outcome = verify(with_signature(body, signature_of(body)));
    ASSERT_TRUE(outcome.result) << outcome.result.error();
    // The expected record is read from the text without a signature, so the added member must
    // leave no trace in the manifest that is returned.
    EXPECT_EQ(*outcome.result, read_manifest(body).value());
    EXPECT_EQ(outcome.log, verified_line);
}

TEST(VerifyManifestSignature, TheSignatureCoversTheCanonicalFormOnly) {
    // One signature is made from the original text and reused for each variant below. Signing the
    // variants themselves would prove nothing about the canonical form.
    const std::string signature = signature_of(body);
    const std::string same_values[] = {
        // Other member order and white space, at every depth.
        R"({"extra":{"a":[1e2,"caf\u00e9",-0],"b":1},"deleted_files":["old.txt"],"base_url":null,
           "files":{"a.txt":{"ratio":1.50,"size":5,"hash":"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"}},
           "build_time":"2024-05-01T12:00:00Z","version":"1.2.0"})",
        // Numbers in other spellings of the same value, escapes decoded.
        R"({"version": "1.2.0", "build_time": "2024-05-01T12:00:00Z", "base_url": null,
  "files": {"a.txt": {"hash": "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824", "size": 5,
                      "ratio": 15e-1}},
  "deleted_files": ["old\u002etxt"],
  "extra": {"b": 1, "a": [100.0, "café", -0.0]}})",
        // A key given twice counts with its later value.
        R"({"version": "1.2.0", "build_time": "2024-05-01T12:00:00Z", "base_url": null, "extra": {"b": 2},
  "files": {"a.txt": {"hash": "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824", "size": 5,
                      "ratio": 1.5}},
  "deleted_files": ["old.txt"], "extra": {"b": 1, "a": [1e2, "café", -0]}})",
    };
    for (const auto& text : same_values) {
        const auto outcome = verify(with_signature(text, signature));
        ASSERT_TRUE(outcome.result) << text << "\n -> " << outcome.result.error();
        EXPECT_EQ(outcome.result->version, "1.2.0");
    }
}

TEST(VerifyManifestSignature, AnyChangeOfValueIsTampering) {
    const std::string signature = signature_of(body);
    // Each change is tried alone. Two rows mark where equal numbers still differ: -0 against 0,
    // and 1 against 1.0. In the test above 1e2 and 100.0 count as the same, so the form keeps
    // integers apart from floating values but ignores how a floating value is spelled.
    const std::pair<std::string_view, std::string_view> changes[] = {
        {R"("version": "1.2.0")", R"("version": "1.2.1")"},
        {R"("size": 5)", R"("size": 6)"},
        {R"("ratio": 1.50)", R"("ratio": 1.25)"},
        {R"("base_url": null)", R"("base_url": null, "update_message": "hi")"},
        {R"("caf\u00e9")", R"("cafe")"},
        {R"(-0])", R"(0])"},
        {R"(["old.txt"])", R"(["old.txt", "x"])"},
        {R"("b": 1)", R"("b": 1.0)"},
    };
    for (const auto& [from, to] : changes) {
        std::string text = body;
        const auto at = text.find(from);
        // Guards the table against drifting from body: without a match there is nothing to
        // replace, and replace would throw on npos.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        const auto outcome = verify(with_signature(text, signature));
        ASSERT_FALSE(outcome.result) << to;
        EXPECT_EQ(outcome.result.error(), tampering) << to;
        // The success line must not appear before the signature has been decided.
        EXPECT_EQ(outcome.log, "") << to;
    }
}

TEST(VerifyManifestSignature, ASignatureOfAnotherKeyIsTampering) {
    const auto other = ReleaseKey::generate().value();
    const auto outcome = verify(with_signature(body, signature_of(body, other)));
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error(), tampering);
    // The same signed text passes under the key that made it, so the refusal above comes from the
    // key and not from a malformed signature.
    EXPECT_TRUE(verify(with_signature(body, signature_of(body, other)), other.public_key_hex()).result);
}

TEST(VerifyManifestSignature, SignatureAboveTheGroupOrderIsRefused) {
    // S + L satisfies the group equation too; only the S < L rule refuses it.
    auto bytes = base64_decode(signature_of(body)).value();
    const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                    0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    // S is the second half of the 64 bytes, lowest byte first, so the addition runs upwards from
    // byte 32 and hands on the carry. For example 0xf0 + 0xed = 0x1dd stores 0xdd and carries 1.
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = bytes[32 + i] + order[i] + carry;
        bytes[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    // A valid S is below L, and 2L still fits in 32 bytes. A carry out of the last byte would mean
    // the sum was cut short and is no longer S + L.
    ASSERT_EQ(carry, 0u);
    EXPECT_EQ(verify(with_signature(body, base64_encode(bytes))).result.error(), tampering);
}

TEST(VerifyManifestSignature, UnsignedTexts) {
    // A signature counts only as a string under the exact lower-case key of a top-level object.
    // Null, numbers, nested values, another letter case and texts that are no object at all give
    // the same error as a missing member.
    const std::string texts[] = {
        body,
        R"({"signature": null, "version": "1"})",
        R"({"signature": 5, "version": "1"})",
        R"({"signature": true})",
        R"({"signature": {"value": "AAAA"}})",
        R"({"signature": ["AAAA"]})",
        R"({"Signature": "AAAA"})",
        R"(["AAAA"])",
        R"("signature")",
        "null",
    };
    for (const auto& text : texts) {
        const auto outcome = verify(text);
        ASSERT_FALSE(outcome.result) << text;
        EXPECT_EQ(outcome.result.error(), unsigned_error) << text;
    }
}

TEST(VerifyManifestSignature, SignatureTextMustBeCanonicalStandardBase64) {
    // Find a signature whose text has both "+" and "/" so the URL-safe form differs.
    std::string text = body;
    std::string signature = signature_of(text);
    for (int i = 0; signature.find('+') == std::string::npos || signature.find('/') == std::string::npos; ++i) {
        // A counter is added as the first member to change the signature; for i = 0 the text
        // starts {"n": 0, "version": and so on. The new text is signed again, so the signature
        // stays valid and the cases below differ in encoding alone.
        text = "{\"n\": " + std::to_string(i) + ", " + body.substr(body.find('{') + 1);
        signature = signature_of(text);
    }
    std::string url_safe = signature;
    for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
    const auto first_url_char = url_safe.find_first_of("-_");
    // 64 bytes are 21 groups of three and one byte over, which gives 84 + 4 = 88 characters, the
    // last two of them padding.
    ASSERT_TRUE(signature.ends_with("==") && !signature.ends_with("==="));
    std::string unpadded = signature.substr(0, signature.size() - 2);
    // The character before "==" carries 2 bits of the last byte; the other 4 must be zero.
    std::string bits_set = signature;
    // "B" has the value 1, so it sets the lowest of the four unused bits. A lenient decoder would
    // drop them and accept a second spelling.
    bits_set[bits_set.size() - 3] = 'B';

    // Offsets count characters of the decoded JSON string. The line break case is typed as a
    // two-character escape, yet it arrives as the single byte 10 at offset 40, in place of the
    // character dropped there.
    const std::pair<std::string, std::string> cases[] = {
        {unpadded, "Invalid padding"},
        {unpadded + "=", "Invalid padding"},
        {url_safe, "Invalid byte " + std::to_string(static_cast<unsigned char>(url_safe[first_url_char])) +
                       ", offset " + std::to_string(first_url_char) + "."},
        {signature.substr(0, 40) + "\\n" + signature.substr(41), "Invalid byte 10, offset 40."},
        {signature.substr(0, 40) + " " + signature.substr(41), "Invalid byte 32, offset 40."},
    };
    for (const auto& [encoded, reason] : cases) {
        const auto outcome = verify(with_signature(text, encoded));
        ASSERT_FALSE(outcome.result) << encoded;
        EXPECT_EQ(outcome.result.error(), "Invalid signature encoding: " + reason) << encoded;
    }
    const auto outcome = verify(with_signature(text, bits_set));
    ASSERT_FALSE(outcome.result);
    // Only the start is compared, because the rest of the message is not fixed by this test.
    EXPECT_TRUE(outcome.result.error().starts_with("Invalid signature encoding: Invalid last symbol"))
        << outcome.result.error();
}

TEST(VerifyManifestSignature, DecodedSignatureMustHave64Bytes) {
    // 63 and 65 lie on either side of the accepted length. Size 0 is reported as a length of 0 and
    // not as an unsigned manifest, since the member is present and is a string.
    for (const std::size_t size : {0, 1, 63, 65, 96}) {
        const std::string fake = base64_encode(std::string(size, '\x01'));
        EXPECT_EQ(verify(with_signature(body, fake)).result.error(),
                  "Invalid signature format: expected 64 bytes, found " + std::to_string(size));
    }
}

TEST(VerifyManifestSignature, TextThatIsNotJson) {
    // The third text carries a signature but has something after the object, and 1e999 is beyond
    // the range of a double. Both must fail as JSON before any signature is looked at.
    const char* texts[] = {"", "{", "{\"signature\": \"AAAA\"} x", "{\"a\": 1e999}"};
    for (const char* text : texts) {
        const auto outcome = verify(text);
        ASSERT_FALSE(outcome.result) << text;
        EXPECT_TRUE(outcome.result.error().starts_with("Invalid manifest JSON: ")) << outcome.result.error();
        EXPECT_NE(outcome.result.error().find("line 1, column"), std::string::npos) << outcome.result.error();
    }
}

TEST(VerifyManifestSignature, PublicKeyProblems) {
    const std::string signed_text = with_signature(body, signature_of(body));
    const std::string zeros(62, '0');
    // Key bytes are written lowest first, with the sign of x in the top bit of the last byte. That
    // is why "02" at the front means y = 2, while a final "80" sets the sign and a final "7f"
    // leaves it clear.
    const std::pair<std::string, std::string> cases[] = {
        {"", "expected 64 hexadecimal digits, found 0 characters"},
        {release_key().public_key_hex() + "00", "expected 64 hexadecimal digits, found 66 characters"},
        {"g" + release_key().public_key_hex().substr(1), "not hexadecimal"},
        // y = 2^255 - 19, the field prime itself.
        {"ed" + std::string(60, 'f') + "7f", "y coordinate is not below the field prime"},
        // y = 2: (y^2 - 1) / (d y^2 + 1) has no square root.
        {"02" + zeros, "not a point on the curve"},
        // y = 1 gives x = 0, which has no negative form.
        {"01" + std::string(60, '0') + "80", "x is zero but its sign bit is set"},
    };
    for (const auto& [key, reason] : cases) {
        const auto outcome = verify(signed_text, key);
        ASSERT_FALSE(outcome.result) << key;
        EXPECT_EQ(outcome.result.error(), "Invalid public key: " + reason) << key;
    }
    // Upper-case digits are the same key.
    std::string upper = release_key().public_key_hex();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify(signed_text, upper).result);
}

TEST(VerifyManifestSignature, SmallOrderKeysAreNotRefusedOnThatGround) {
    // With the neutral point as the key, R = neutral point and S = 0 satisfy
    // the cofactorless equation for every message.
    const std::string neutral = "01" + std::string(62, '0');
    std::vector<std::uint8_t> signature(64, 0);
    // A first byte of 1 followed by zeros encodes y = 1, the neutral point, as R; the remaining 32
    // zero bytes are S. The equation then reads neutral = neutral + h * neutral, which holds for
    // whatever h the message gives.
    signature[0] = 1;
    const auto outcome = verify(with_signature(body, base64_encode(signature)), neutral);
    ASSERT_TRUE(outcome.result) << outcome.result.error();
    EXPECT_EQ(outcome.log, verified_line);
}

TEST(VerifyManifestSignature, SignedButNotAManifest) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"build_time": "t", "files": {}})", R"(missing key "version" in struct Manifest at line 1, column)"},
        {R"({"version": "1", "build_time": "t", "files": {"a": {"hash": "h", "size": -1}}})",
         R"(invalid value for "size": expected an unsigned 64-bit integer, found the integer -1 at line 1, column)"},
        // The generic reading keeps the later "version"; the record reading refuses the second.
        {R"({"version": "1", "build_time": "t", "files": {}, "version": "2"})",
         R"(duplicate key "version" at line 1, column)"},
    };
    for (const auto& [text, reason] : cases) {
        // Signing the faulty text itself gets it past the signature check, so what fails is
        // reading it as a manifest.
        const auto outcome = verify(with_signature(text, signature_of(text)));
        ASSERT_FALSE(outcome.result) << text;
        EXPECT_TRUE(outcome.result.error().starts_with("Failed to parse manifest: " + reason))
            << outcome.result.error();
        // The success line is logged although the call fails, which fixes the order: signature
        // first, manifest structure second.
        EXPECT_EQ(outcome.log, verified_line);
    }
}

TEST(VerifyManifestSignature, BuiltInKeyIsTheDevelopmentKeyOfThisBuild) {
    const std::filesystem::path dev_key = VAELMOOR_DEV_RELEASE_KEY;
    if (dev_key.empty()) GTEST_SKIP() << "built with an explicit release key";
    const auto key = ReleaseKey::load(dev_key);
    ASSERT_TRUE(key) << key.error();
    // The key compiled into the launcher has to match the key file of this build, or manifests
    // signed with that file would be refused.
    EXPECT_EQ(key->public_key_hex(), settings::release_pubkey);
    test::StderrCapture capture;
    // Called without a key, the function uses the built-in one. The capture above keeps its log
    // line out of the test output.
    EXPECT_TRUE(verify_manifest_signature(with_signature(body, signature_of(body, *key))));
    // The key generated for this process is not the built-in one, so its signature must fail here.
    EXPECT_EQ(verify_manifest_signature(with_signature(body, signature_of(body))).error(), tampering);
}

}  // namespace
}  // namespace vaelmoor
