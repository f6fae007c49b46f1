// Against the platform's real credential store (the test session's Secret
// Service, or the Credential Manager under Wine).

#include "account/refresh_token_writer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "account/refresh_token_store.hpp"
#include "support/credential_service.hpp"

namespace vaelmoor {
namespace {

// A save of its token, or a clear when there is none.
using Write = std::optional<std::string>;

struct WriteOrderCase {
    const char* name;
    std::vector<Write> writes;
    std::optional<std::string> stored;
};
void PrintTo(const WriteOrderCase& c, std::ostream* out) { *out << c.name; }

class RefreshTokenWrites : public ::testing::TestWithParam<WriteOrderCase> {};

// Issued back to back, as a sign-in and a Sign Out in quick frames: only the
// order they were asked in decides what stays stored.
TEST_P(RefreshTokenWrites, LandInTheOrderTheyWereAskedFor) {
    const WriteOrderCase& c = GetParam();
    test::TestCredentialService service;
    RefreshTokenWriter writer;
    for (const Write& write : c.writes) {
        if (write)
            writer.save(*write, service.name());
        else
            writer.clear(service.name());
    }
    writer.wait_until_done();
    EXPECT_EQ(load_refresh_token(service.name()), c.stored);
}

std::vector<Write> alternating(int rounds, bool end_with_save) {
    std::vector<Write> writes;
    for (int i = 0; i < rounds; ++i) {
        writes.emplace_back("token-" + std::to_string(i));
        writes.emplace_back(std::nullopt);
    }
    if (end_with_save) writes.emplace_back("last");
    return writes;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RefreshTokenWrites,
    ::testing::Values(WriteOrderCase{"Save", {"a"}, "a"}, WriteOrderCase{"SaveThenClear", {"a", std::nullopt}, {}},
                      WriteOrderCase{"ClearThenSave", {std::nullopt, "a"}, "a"},
                      WriteOrderCase{"LaterSaveReplaces", {"a", "b"}, "b"},
                      WriteOrderCase{"ManySavesAndClearsEndingInAClear", alternating(10, false), {}},
                      WriteOrderCase{"ManySavesAndClearsEndingInASave", alternating(10, true), "last"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RefreshTokenWriter, AWriterThatGoesStillFinishesWhatItWasAsked) {
    test::TestCredentialService service;
    {
        RefreshTokenWriter writer;
        writer.save("kept", service.name());
    }
    EXPECT_EQ(load_refresh_token(service.name()), "kept");
}

}  // namespace
}  // namespace vaelmoor
