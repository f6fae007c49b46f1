// The refresh token in the real Credential Manager (Wine's, under the tests).

#include "account/refresh_token_store.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wincred.h>

#include "support/credential_service.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The credential as other Windows tools see it, by its target name.
struct Credential {
    std::wstring user;
    std::string blob;
    DWORD persist = 0;
};
std::optional<Credential> read_credential(const std::wstring& target) {
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) return std::nullopt;
    Credential credential{raw->UserName ? raw->UserName : L"",
                          std::string(reinterpret_cast<const char*>(raw->CredentialBlob), raw->CredentialBlobSize),
                          raw->Persist};
    CredFree(raw);
    return credential;
}

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(CredentialManager, TheEntryIsAGenericCredentialNamedUserDotService) {
    test::TestCredentialService service;
    ASSERT_TRUE(save_refresh_token("token-\xC3\xA9", service.name()));
    const auto credential = read_credential(L"refresh_token." + wide(service.name()));
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->user, L"refresh_token");
    EXPECT_EQ(credential->blob, "token-\xC3\xA9");
    EXPECT_EQ(credential->persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
}

TEST(CredentialManager, ASaveReplacesTheBlobAndAClearRemovesTheCredential) {
    test::TestCredentialService service;
    const std::wstring target = L"refresh_token." + wide(service.name());
    ASSERT_TRUE(save_refresh_token("a longer first token", service.name()));
    ASSERT_TRUE(save_refresh_token("second", service.name()));
    EXPECT_EQ(read_credential(target).value().blob, "second");
    test::StderrCapture capture;
    clear_refresh_token(service.name());
    EXPECT_FALSE(read_credential(target));
    EXPECT_THAT(capture.lines(), ElementsAre("[KEYRING] cleared"));
}

TEST(CredentialManager, NoEntryIsToldApartFromAnError) {
    test::TestCredentialService service;
    const auto entry = platform::CredentialEntry::open(service.name(), "refresh_token");
    ASSERT_TRUE(entry) << entry.error();
    const auto loaded = entry->load();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, std::nullopt);
    const auto removed = entry->remove();
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(*removed);

    test::StderrCapture capture;
    clear_refresh_token(service.name());
    EXPECT_THAT(capture.lines(), ElementsAre(StartsWith("[KEYRING] clear failed: ")));
}

// 2,560 bytes (5 x 512) is the blob limit of the Credential Manager.
TEST(CredentialManager, ATokenAtTheBlobLimitIsKeptWholeAndOneMoreByteIsRefused) {
    test::TestCredentialService service;
    std::string token;
    for (int i = 0; token.size() < 2560; ++i) token += static_cast<char>('A' + i % 26);
    test::StderrCapture capture;
    ASSERT_TRUE(save_refresh_token(token, service.name()));
    EXPECT_EQ(load_refresh_token(service.name()), token);
    const auto refused = save_refresh_token(token + "x", service.name());
    ASSERT_FALSE(refused);
    EXPECT_EQ(load_refresh_token(service.name()), token);
    EXPECT_THAT(capture.lines(),
                ElementsAre("[KEYRING] save OK (token len=2560)", "[KEYRING] load OK (token len=2560)",
                            "[KEYRING] save FAILED: " + refused.error(), "[KEYRING] load OK (token len=2560)"));
}

}  // namespace
}  // namespace vaelmoor
