// The launcher's own account and update code against the real development
// backend: the two sides of every exchange meet here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "account/browser_sign_in.hpp"
#include "account/display_name.hpp"
#include "account/game_ticket.hpp"
#include "account/password_login.hpp"
#include "account/registration.hpp"
#include "account/ticket_refresh_server.hpp"
#include "account/token_endpoint.hpp"
#include "support/auth_events.hpp"
#include "support/credential_service.hpp"
#include "support/dev_backend.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "update/installed_files.hpp"
#include "update/manifest.hpp"
#include "update/update_worker.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every test starts with a running backend, a release for it to serve and account settings that
// point the launcher's code at it. Refresh tokens are stored under the service name that
// credentials gives, and stored_token() reads them back from there.
class LauncherAgainstBackend : public ::testing::Test {
protected:
    // The release is written before the backend is launched with its path. The members' own
    // initializers have already run by then, so dir and release can be used here.
    LauncherAgainstBackend() {
        fs::create_directories(release / "files" / "packed");
        test::write_file(release / "files" / "packed" / "world.dat", "the world of Quenmark\n");
        test::write_file(release / "files" / "maps" / "shore.map", "a shore\n");
        // One line ends in CR LF and the other in LF alone; the update test expects both without
        // any line ending.
        test::write_file(release / "news.txt", "Line one\r\nLine two\n");
        test::write_file(release / "release.json", R"({"version": "1.2.0", "update_message": "Shores"})");
        backend.emplace(test::DevBackendSetup{VAELMOOR_DEVSERVER_PATH, dir / "accounts.sqlite", release},
                        dir / "backend.log");
        account.api_base = backend->base_url();
        account.token_endpoint = backend->base_url() + "/oauth2/token";
        account.credential_service = credentials.name();
    }

    std::optional<std::string> stored_token() const { return load_refresh_token(credentials.name()); }

    // Gives the job the sending end of a new channel and waits for one event. If none comes, the
    // caller gets an Error reading "no event", so the get_if checks fail with a message and no
    // empty optional is read.
    AuthEvent run(const std::function<void(AuthEventSender)>& job) {
        auto [sender, receiver] = make_auth_event_channel();
        job(sender);
        auto event = test::wait_for_event(receiver);
        EXPECT_TRUE(event);
        return event.value_or(AuthEvent{AuthEvent::Error{"no event"}});
    }

    // The order matters: release is built from dir, and the backend, declared later, is destroyed
    // while the directory still exists.
    test::TempDir dir;
    fs::path release = dir / "release";
    std::optional<test::DevBackend> backend;
    test::TestCredentialService credentials;
    AccountSettings account;
};

TEST_F(LauncherAgainstBackend, RegistrationThenPasswordLoginRefreshTicketAndName) {
    const auto registered = run([&](AuthEventSender sender) {
        register_account(sender, "Ann_1", "ann@vaelmoor.test", "ann-secret-1", "ann-secret-1", account.api_base);
    });
    const auto* accepted = registered.get_if<AuthEvent::Registered>();
    ASSERT_TRUE(accepted);
    // The flag is set although the very next sign-in succeeds, because the development backend
    // confirms new addresses itself.
    EXPECT_TRUE(accepted->verify_email);

    const auto signed_in =
        run([&](AuthEventSender sender) { password_login(sender, "ann@vaelmoor.test", "ann-secret-1", account); });
    const auto* session = signed_in.get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(session) << (signed_in.get_if<AuthEvent::Error>() ? signed_in.get_if<AuthEvent::Error>()->message : "");
    EXPECT_EQ(session->display_name, "Ann_1");
    ASSERT_TRUE(session->refresh_token);
    // Signing in has a second effect beyond the event: the same refresh token is now in the
    // credential store.
    EXPECT_EQ(stored_token(), session->refresh_token);

    const auto ticket = request_game_ticket(session->access_token, account.api_base);
    ASSERT_TRUE(ticket) << ticket.error();
    EXPECT_FALSE(ticket->empty());

    // This goes straight to the token endpoint and uses up the session's refresh token. The replay
    // at the end of the test depends on that.
    const auto refreshed = refresh_access_token(*session->refresh_token, account.token_endpoint);
    ASSERT_TRUE(refreshed) << refreshed.error();
    ASSERT_TRUE(refreshed->refresh_token);
    EXPECT_NE(*refreshed->refresh_token, *session->refresh_token);
    EXPECT_EQ(fetch_display_name(refreshed->access_token, refreshed->id_token, account.api_base), "Ann_1");
    // The identity token alone names the player too.
    EXPECT_EQ(display_name_from_claims(refreshed->id_token.value_or("")), "Ann_1");

    const auto replayed = refresh_access_token(*session->refresh_token, account.token_endpoint);
    ASSERT_FALSE(replayed);
    EXPECT_EQ(replayed.error(), "Refresh failed: HTTP 400 Bad Request");
}

TEST_F(LauncherAgainstBackend, RefusedSignInAndRegistrationReachThePlayerAsTheLauncherWordsThem) {
    const auto refused =
        run([&](AuthEventSender sender) { password_login(sender, "dev@vaelmoor.test", "wrong password", account); });
    ASSERT_TRUE(refused.get_if<AuthEvent::Error>());
    EXPECT_EQ(refused.get_if<AuthEvent::Error>()->message, "Invalid credentials, or use Discord button below");
    // A refused sign-in must leave the store empty. Each test begins without a token, so anything
    // found here would come from this attempt.
    EXPECT_FALSE(stored_token());

    const auto fields = run([&](AuthEventSender sender) {
        register_account(sender, "x", "not-an-address", "short", "other", account.api_base);
    });
    const auto* invalid = fields.get_if<AuthEvent::RegistrationFailed>();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->message, "Please fix the highlighted fields.");
    // The name, the address, the password and its repetition are all bad, and each has to arrive
    // as an error of its own.
    EXPECT_EQ(invalid->field_errors.size(), 4u);
    EXPECT_FALSE(invalid->offer_web_signup);

    const auto taken = run([&](AuthEventSender sender) {
        // The seeded account owns both this name and this address, so both fields have to be
        // reported as taken.
        register_account(sender, "Wanderer", "dev@vaelmoor.test", "long-enough", "long-enough", account.api_base);
    });
    const auto* duplicate = taken.get_if<AuthEvent::RegistrationFailed>();
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->message, "Choose another e-mail address or user name.");
    EXPECT_TRUE(duplicate->field_errors.contains("email"));
    EXPECT_TRUE(duplicate->field_errors.contains("username"));

    const auto gateway = run([&](AuthEventSender sender) {
        register_account(sender, "Ann_2", "ann@bad-gateway.test", "long-enough", "long-enough", account.api_base);
    });
    const auto* web = gateway.get_if<AuthEvent::RegistrationFailed>();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->message, "Sign-up failed (HTTP 502). Please try again.");
    // Registration on the web is offered after a gateway failure but not after field errors, which
    // players can correct in the launcher.
    EXPECT_TRUE(web->offer_web_signup);
}

TEST_F(LauncherAgainstBackend, TicketRefreshServerMintsTicketsFromTheRotatedStoredToken) {
    // The server refreshes from the stored token, so a sign-in has to put one there first.
    ASSERT_TRUE(run([&](AuthEventSender sender) {
                    password_login(sender, "dev@vaelmoor.test", "quenmark-dev", account);
                }).get_if<AuthEvent::SignedIn>());
    const auto endpoint = start_ticket_refresh_server(account);
    ASSERT_TRUE(endpoint);
    httplib::Client client("127.0.0.1", endpoint->port);
    client.set_read_timeout(30);
    std::string previous = stored_token().value_or("");
    // The second round is the real test. The backend refuses a refresh token that was already
    // used, so it succeeds only if the first round stored the rotated one.
    for (int i = 0; i < 2; ++i) {
        const auto answer =
            client.Post("/refresh", {{"Authorization", "Bearer " + endpoint->secret}}, "", "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << answer->body;
        EXPECT_TRUE(nlohmann::json::parse(answer->body).at("ticket").is_string());
        // Each refresh rotates the stored token, and the next one uses it.
        const auto now = stored_token();
        ASSERT_TRUE(now);
        EXPECT_NE(*now, previous);
        previous = *now;
    }
}

// The browser stand-in fills and submits the backend's sign-in form, as a
// player would in the tab, and follows the redirect to the launcher.
TEST_F(LauncherAgainstBackend, BrowserSignInWithPkceCompletesThroughTheAuthorizationForm) {
    test::EnvGuard path("PATH", std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH"));
    test::EnvGuard idle("VAELMOOR_BROWSER_IDLE", std::nullopt);
    test::EnvGuard page("VAELMOOR_BROWSER_LOG", (dir / "page").string());
    test::EnvGuard email("VAELMOOR_BROWSER_EMAIL", "dev@vaelmoor.test");
    BrowserSignInOptions options;
    options.authorize_endpoint = backend->base_url() + "/oauth2/authorize";
    options.deadline = std::chrono::seconds(20);
    {
        // The inner block ends this guard's life before the second password is set under the same
        // variable name.
        test::EnvGuard password("VAELMOOR_BROWSER_PASSWORD", "quenmark-dev");
        const auto signed_in = run([&](AuthEventSender sender) { browser_sign_in(sender, options, account); });
        const auto* session = signed_in.get_if<AuthEvent::SignedIn>();
        ASSERT_TRUE(session) << (signed_in.get_if<AuthEvent::Error>() ? signed_in.get_if<AuthEvent::Error>()->message
                                                                      : "");
        EXPECT_EQ(session->display_name, "Wanderer");
        EXPECT_EQ(stored_token(), session->refresh_token);
        EXPECT_THAT(test::read_file(dir / "page"), HasSubstr("You can close this tab."));
    }
    // A wrong password leaves the tab on the form: the launcher never hears back.
    test::EnvGuard password("VAELMOOR_BROWSER_PASSWORD", "not the password");
    // This sign-in is meant to run out, and the test waits for all of it, so the deadline drops
    // from 20 seconds to 3.
    options.deadline = std::chrono::seconds(3);
    const auto refused = run([&](AuthEventSender sender) { browser_sign_in(sender, options, account); });
    ASSERT_TRUE(refused.get_if<AuthEvent::Error>());
    EXPECT_EQ(refused.get_if<AuthEvent::Error>()->message, "Browser sign-in timed out");
    EXPECT_THAT(test::read_file(dir / "page"), HasSubstr("Invalid e-mail or password."));
}

TEST_F(LauncherAgainstBackend, UpdateWorkerInstallsTheSignedReleaseFromUpdates) {
    test::EnvGuard not_dev("OVYX_DEV", std::nullopt);
    const fs::path install = dir / "Vaelmoor";
    fs::create_directories(install);
    UpdateWorkerSettings update;
    // The two bases differ in their path, so the backend's log tells which one served a file. The
    // last check looks for /updates, the primary.
    update.primary_base = backend->base_url() + "/updates";
    update.secondary_base = backend->base_url() + "/mirror";
    // The worker is handed the temporary directory in place of a real installation, and the
    // branding step does nothing.
    update.install_dir = [&]() -> std::expected<fs::path, std::string> { return install; };
    update.start_branding = [](const fs::path&) {};
    auto status = make_update_status();
    // The worker runs on this thread and returns when it is done, so the snapshot below is the
    // final state and needs no waiting.
    update_worker(status, update);

    const auto end = status->snapshot();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status_text, "Ready to play!");
    EXPECT_FALSE(end->error);
    EXPECT_EQ(end->news_lines, (std::vector<std::string>{"Line one", "Line two"}));
    EXPECT_EQ(test::read_file(install / "packed" / "world.dat"), "the world of Quenmark\n");
    EXPECT_EQ(test::read_file(install / "maps" / "shore.map"), "a shore\n");
    const auto recorded = read_manifest(test::read_file(install / "version.json"));
    ASSERT_TRUE(recorded) << recorded.error();
    EXPECT_EQ(recorded->version, "1.2.0");
    EXPECT_EQ(recorded->update_message, "Shores");
    // Hashing the installed files again ties the record to what is really on disk: version.json
    // must not list a hash that its file doesn't have.
    for (const auto& [path, info] : recorded->files) EXPECT_EQ(hash_local_file(install / path), info.hash) << path;
    // The expected request names world.dat directly under files, although the file is installed in
    // the packed directory.
    EXPECT_TRUE(backend->wait_for_log("GET /updates/files/world.dat 200")) << backend->log();
}

}  // namespace
}  // namespace vaelmoor
