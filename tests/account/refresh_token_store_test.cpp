// Against the real Secret Service of the test session (tools/with-test-session.sh).

#include "account/refresh_token_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/credential_service.hpp"
#include "support/process_run.hpp"
#include "support/stderr_capture.hpp"

namespace vaelmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(RefreshTokenStore, SaveLoadReplaceAndClearEachLogOneLine) {
    test::TestCredentialService service;
    test::StderrCapture capture;

    ASSERT_TRUE(save_refresh_token("first-token", service.name()));
    EXPECT_EQ(load_refresh_token(service.name()), "first-token");
    ASSERT_TRUE(save_refresh_token("second", service.name()));
    EXPECT_EQ(load_refresh_token(service.name()), "second");
    clear_refresh_token(service.name());
    EXPECT_EQ(load_refresh_token(service.name()), std::nullopt);

    EXPECT_THAT(capture.lines(), ElementsAre("[KEYRING] save OK (token len=11)", "[KEYRING] load OK (token len=11)",
                                             "[KEYRING] save OK (token len=6)", "[KEYRING] load OK (token len=6)",
                                             "[KEYRING] cleared", StartsWith("[KEYRING] load returned no entry: ")));
}

TEST(RefreshTokenStore, MissingEntryLoadsNothingAndCannotBeCleared) {
    test::TestCredentialService service;
    test::StderrCapture capture;

    EXPECT_EQ(load_refresh_token(service.name()), std::nullopt);
    clear_refresh_token(service.name());

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("[KEYRING] load returned no entry: "));
    EXPECT_GT(lines[0].size(), std::string("[KEYRING] load returned no entry: ").size());
    EXPECT_THAT(lines[1], StartsWith("[KEYRING] clear failed: "));
    EXPECT_GT(lines[1].size(), std::string("[KEYRING] clear failed: ").size());
}

TEST(RefreshTokenStore, LongTokenKeepsEveryByteAndOnlyItsLengthIsLogged) {
    test::TestCredentialService service;
    // Several lines of distinct bytes, so a cut or a changed byte shows.
    std::string token;
    for (int i = 0; token.size() < 1000; ++i) token += "line" + std::to_string(i) + ".abcXYZ-_~\n";
    token.resize(1000);
    test::StderrCapture capture;

    ASSERT_TRUE(save_refresh_token(token, service.name()));
    EXPECT_EQ(load_refresh_token(service.name()), token);

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_TRUE(line.ends_with("len=1000)")) << line;
    const std::string text = capture.text();
    EXPECT_THAT(text, Not(HasSubstr(token.substr(0, 20))));
    EXPECT_THAT(text, Not(HasSubstr(token.substr(500, 20))));
}

// Runs a fixed command and gives its standard output and exit status.
std::pair<std::string, int> run_shell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The launcher's entry is "service ovyx-launcher username refresh_token".
// Tests leave that entry alone, as a launcher started by another test may be
// reading it: they check the names, and the attributes under a service of
// their own.
TEST(RefreshTokenStore, TheLauncherEntryIsTheOneOtherToolsFind) {
    auto launcher_entry = open_refresh_token_entry();
    ASSERT_TRUE(launcher_entry);
    EXPECT_EQ(launcher_entry->service(), "ovyx-launcher");
    EXPECT_EQ(launcher_entry->user(), "refresh_token");

    test::TestCredentialService service;
    const std::string attributes = "service '" + service.name() + "' username refresh_token";
    ASSERT_TRUE(save_refresh_token("launcher-token", service.name()));
    EXPECT_EQ(run_shell("secret-tool lookup " + attributes), std::make_pair(std::string("launcher-token"), 0));

    clear_refresh_token(service.name());
    EXPECT_EQ(run_shell("secret-tool lookup " + attributes).second, 1);
    EXPECT_EQ(load_refresh_token(service.name()), std::nullopt);
}

// secret-tool writes its own schema name into an item, so the store keeps its
// item beside the launcher's and hands out the older one unless save removes it.
TEST(RefreshTokenStore, AnItemAnotherToolMadeIsLoadedAndThenReplacedBySave) {
    test::TestCredentialService service;
    const std::string attributes = "service '" + service.name() + "' username refresh_token";
    const auto items = [&] {
        const std::string listing = run_shell("secret-tool search --all " + attributes + " 2>&1").first;
        std::size_t count = 0;
        for (std::size_t at = listing.find("secret = "); at != std::string::npos; at = listing.find("secret = ", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(run_shell("printf tool-token | secret-tool store --label=other " + attributes).second, 0);
    EXPECT_EQ(load_refresh_token(service.name()), "tool-token");

    ASSERT_TRUE(save_refresh_token("rotated-1", service.name()));
    EXPECT_EQ(load_refresh_token(service.name()), "rotated-1");
    EXPECT_EQ(run_shell("secret-tool lookup " + attributes), std::make_pair(std::string("rotated-1"), 0));
    ASSERT_TRUE(save_refresh_token("rotated-2", service.name()));
    EXPECT_EQ(load_refresh_token(service.name()), "rotated-2");
    EXPECT_EQ(items(), 1u);

    clear_refresh_token(service.name());
    EXPECT_EQ(items(), 0u);
}

TEST(RefreshTokenStore, EntryThatCannotBeOpenedIsLoggedAndLeftAlone) {
    test::StderrCapture capture;
    EXPECT_EQ(load_refresh_token(""), std::nullopt);
    auto saved = save_refresh_token("token", "");
    clear_refresh_token("");

    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error(), StartsWith("opening the entry failed: "));
    EXPECT_THAT(capture.lines(), ElementsAre(StartsWith("[KEYRING] load could not open the entry: "),
                                             "[KEYRING] save FAILED: " + saved.error(),
                                             StartsWith("[KEYRING] clear could not open the entry: ")));
}

TEST(RefreshTokenStore, UnreachableStoreCountsAsNoEntry) {
    const std::string client = std::string(VAELMOOR_TEST_PROGRAMS_DIR) + "/keyring_client";
    // A bus address that leads nowhere, and no display to start a bus on.
    const std::vector<std::pair<std::string, std::optional<std::string>>> no_bus = {
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vaelmoor-bus"}, {"DISPLAY", std::nullopt}};
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string line_start;
    };
    for (const Case& c :
         {Case{{"vaelmoor-test.unreachable", "load"}, 3, "[KEYRING] load returned no entry: "},
          Case{{"vaelmoor-test.unreachable", "save", "token"}, 3, "[KEYRING] save FAILED: writing the secret failed: "},
          Case{{"vaelmoor-test.unreachable", "clear"}, 0, "[KEYRING] clear failed: "}}) {
        const auto run = test::run_program(client, c.args, no_bus, std::chrono::seconds(60));
        ASSERT_FALSE(run.timed_out) << c.args[1];
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1];
        EXPECT_THAT(run.stderr_text, StartsWith(c.line_start)) << c.args[1];
        EXPECT_GT(run.stderr_text.size(), c.line_start.size() + 1) << c.args[1];
        EXPECT_THAT(run.stderr_text, Not(HasSubstr("len="))) << c.args[1];
    }
}

}  // namespace
}  // namespace vaelmoor
