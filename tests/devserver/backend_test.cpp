// The development backend on its own, as a child process on loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/base64.hpp"
#include "core/sha256.hpp"
#include "support/dev_backend.hpp"
#include "support/env_guard.hpp"
#include "support/logged_program.hpp"
#include "support/process_run.hpp"
#include "support/raw_connection.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

using Json = nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// The account the backend seeds for itself at its start. login() falls back on this address and
// password, so a test can sign in without registering anyone first.
constexpr const char* dev_email = "dev@vaelmoor.test";
constexpr const char* dev_password = "quenmark-dev";
// 43 unreserved characters.
const std::string verifier = "Verifier-for-the-development-backend-tests.0123456789";

// The S256 challenge of PKCE: the SHA-256 digest of the verifier in URL-safe base64 without
// padding. The 32 digest bytes give 43 characters; padded output would end in an extra "=" and no
// longer match what the protocol compares.
std::string challenge_of(std::string_view text) {
    const auto digest = sha256(text);
    return base64_encode(digest, Base64Alphabet::url_safe, Base64Padding::none);
}

// Each test gets a directory and a backend process of its own, so accounts, codes and failure
// counts never carry over between tests. A test has to call start() before anything else here,
// because client() reads the address from the optional backend.
class Backend : public ::testing::Test {
protected:
    // Extra arguments reach the program's command line, which is how the expiry test shortens the
    // token lifetime. The std::nullopt stands where the launcher tests pass a release directory,
    // as nothing here asks for updates.
    void start(std::vector<std::string> extra_args = {}) {
        backend.emplace(test::DevBackendSetup{VAELMOOR_DEVSERVER_PATH, dir / "accounts.sqlite", std::nullopt,
                                              std::move(extra_args)},
                        dir / "backend.log");
    }

    // A new client for every call keeps requests independent, so the test with 64 threads shares
    // no client between them. The address is read at each call and thus also holds after a
    // restart.
    httplib::Client client() const {
        httplib::Client c(backend->base_url());
        c.set_connection_timeout(10);
        c.set_read_timeout(30);
        return c;
    }

    // An empty bearer leaves the Authorization header out altogether, which is how a missing token
    // is tested as opposed to a wrong one. The result is false when no answer came at all, so it
    // is tested before its status is read.
    httplib::Result post_json(const std::string& path, const Json& body, const std::string& bearer = "") const {
        auto c = client();
        httplib::Headers headers;
        if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
        return c.Post(path.c_str(), headers, body.dump(), "application/json");
    }

    httplib::Result post_form(const std::string& path, const httplib::Params& form) const {
        auto c = client();
        return c.Post(path.c_str(), form);
    }

    // The checks are EXPECT because ASSERT needs a function returning void. With no answer the
    // result is a null Json, and a body that isn't JSON gives a discarded value instead of an
    // exception; on both, contains() is false while value() throws and so fails the test.
    Json login(const std::string& email = dev_email, const std::string& password = dev_password) const {
        const auto res = post_json("/auth/launcher-login", {{"email", email}, {"password", password}});
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200) << res->body;
        return Json::parse(res->body, nullptr, false);
    }

    // The launcher sends its client_id but no client secret, so the token itself is all that
    // proves the right to a new pair.
    httplib::Result refresh(const std::string& token) const {
        return post_form("/oauth2/token",
                         {{"grant_type", "refresh_token"}, {"client_id", "ovyx-launcher"}, {"refresh_token", token}});
    }

    // The authorization query of a launcher on `port`.
    static httplib::Params authorize_params(int port, const std::string& challenge) {
        // These are the fields of a complete request. The container is a multimap: adding a key
        // that is already present keeps both values, so a test that wants another redirect_uri
        // erases the first one before adding its own.
        return {{"response_type", "code"},
                {"client_id", "ovyx-launcher"},
                {"redirect_uri", "http://127.0.0.1:" + std::to_string(port) + "/callback"},
                {"scope", "openid profile email offline_access"},
                {"code_challenge", challenge},
                {"code_challenge_method", "S256"},
                {"state", "abcdefghijklmnopqrstuvwx"}};
    }

    // Signs in on the authorization form like a browser tab and gives the
    // code from the redirect.
    std::string authorization_code(const std::string& challenge) const {
        // Nothing has to listen on port 43210. The client doesn't follow redirects by default, so
        // the code is read from the Location header and the callback is never requested.
        auto params = authorize_params(43210, challenge);
        auto c = client();
        const auto page = c.Get("/oauth2/authorize", params, httplib::Headers{});
        EXPECT_TRUE(page);
        if (!page) return {};
        EXPECT_EQ(page->status, 200);
        EXPECT_THAT(page->body, HasSubstr("<form method='post' action='/oauth2/authorize'>"));
        // The form is posted with the same authorization parameters as the page request, plus the
        // credentials, so the code gets bound to this challenge and redirect address.
        params.emplace("email", dev_email);
        params.emplace("password", dev_password);
        const auto submitted = post_form("/oauth2/authorize", params);
        EXPECT_TRUE(submitted);
        if (!submitted) return {};
        EXPECT_EQ(submitted->status, 302);
        const std::string location = submitted->get_header_value("Location");
        const std::string start = "http://127.0.0.1:43210/callback?code=";
        const std::string end = "&state=abcdefghijklmnopqrstuvwx";
        EXPECT_TRUE(location.starts_with(start) && location.ends_with(end)) << location;
        // The EXPECT above doesn't stop the function, so the shape is tested again before cutting.
        // The start is 37 characters long and the end 31: a Location of 100 characters yields the
        // 32 from offset 37. On a shorter one the unsigned subtraction could wrap around.
        if (!location.starts_with(start) || !location.ends_with(end)) return {};
        return location.substr(start.size(), location.size() - start.size() - end.size());
    }

    // The redirect_uri repeats the one authorization_code() asked with, as OAuth requires of the
    // exchange. The verifier is a parameter so that a test can send one that doesn't fit the
    // challenge.
    httplib::Result exchange(const std::string& code, const std::string& code_verifier) const {
        return post_form("/oauth2/token", {{"grant_type", "authorization_code"},
                                           {"client_id", "ovyx-launcher"},
                                           {"code", code},
                                           {"redirect_uri", "http://127.0.0.1:43210/callback"},
                                           {"code_verifier", code_verifier}});
    }

    // Members are destroyed in reverse order, so the directory with the database and the log
    // outlives the backend that uses them. Keep it declared first.
    test::TempDir dir;
    std::optional<test::DevBackend> backend;
};

TEST_F(Backend, PkceCodeIsExchangedOnlyWithItsOwnVerifierAndOnlyOnce) {
    start();
    const std::string good = authorization_code(challenge_of(verifier));
    const auto tokens = exchange(good, verifier);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->status, 200) << tokens->body;
    EXPECT_TRUE(Json::parse(tokens->body).contains("refresh_token"));
    const auto replayed = exchange(good, verifier);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->status, 400);

    // A wrong verifier is refused, and the code is spent by the attempt.
    const std::string other = authorization_code(challenge_of(verifier));
    // One character more gives a wholly different digest, so this verifier no longer matches the
    // challenge the code was issued for. A second code is needed because the first was spent
    // above.
    const auto wrong = exchange(other, verifier + "x");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 400);
    EXPECT_EQ(Json::parse(wrong->body).at("error"), "invalid_grant");
    const auto after = exchange(other, verifier);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 400);
}

TEST_F(Backend, AuthorizationPageSendsNoBrowserToAnAddressOtherThanALoopbackCallback) {
    start();
    auto c = client();
    // Each address breaks a single rule: a foreign host, a path other than /callback, https in
    // place of http, and a query after the path. The answer must be a plain 400, since a redirect
    // would carry the browser to the very address that was refused.
    for (const std::string uri : {"http://example.com/callback", "http://127.0.0.1:8080/other",
                                  "https://127.0.0.1:8080/callback", "http://127.0.0.1:8080/callback?x=1"}) {
        auto params = authorize_params(1, challenge_of(verifier));
        params.erase("redirect_uri");
        params.emplace("redirect_uri", uri);
        const auto page = c.Get("/oauth2/authorize", params, httplib::Headers{});
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 400) << uri;
        EXPECT_FALSE(page->has_header("Location")) << uri;
    }
    // A sound address with a bad request is told so through the redirect.
    auto params = authorize_params(5555, "short");
    // Five characters can't be an S256 challenge, which has 43. The state comes back with the
    // error, so the waiting client can tie the answer to its own request.
    const auto page = c.Get("/oauth2/authorize", params, httplib::Headers{});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 302);
    EXPECT_EQ(page->get_header_value("Location"),
              "http://127.0.0.1:5555/callback?error=invalid_request&state=abcdefghijklmnopqrstuvwx");
}

TEST_F(Backend, RefreshTokenRotatesAndAUsedOneIsRefused) {
    start();
    const std::string first = login().value("refresh_token", "");
    const auto rotated = refresh(first);
    ASSERT_TRUE(rotated);
    ASSERT_EQ(rotated->status, 200) << rotated->body;
    const std::string second = Json::parse(rotated->body).at("refresh_token");
    EXPECT_NE(second, first);

    const auto reused = refresh(first);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->status, 400);
    EXPECT_EQ(Json::parse(reused->body).at("error"), "invalid_grant");
    // The successor still works after the used token was tried again: a replay is refused but
    // doesn't revoke the tokens that came from it.
    const auto next = refresh(second);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

TEST_F(Backend, WrongPasswordAndUnknownEmailGetTheSameAnswer) {
    start();
    // One address exists and the other doesn't. Any difference in status, body or content type
    // would tell a caller which addresses have accounts. A single failure for each stays below the
    // five that bring a 429.
    const auto wrong_password = post_json("/auth/launcher-login", {{"email", dev_email}, {"password", "nope-nope"}});
    const auto unknown_email =
        post_json("/auth/launcher-login", {{"email", "nobody@vaelmoor.test"}, {"password", "nope-nope"}});
    ASSERT_TRUE(wrong_password);
    ASSERT_TRUE(unknown_email);
    EXPECT_EQ(wrong_password->status, 401);
    EXPECT_EQ(unknown_email->status, wrong_password->status);
    EXPECT_EQ(unknown_email->body, wrong_password->body);
    EXPECT_EQ(unknown_email->get_header_value("Content-Type"), wrong_password->get_header_value("Content-Type"));
}

TEST_F(Backend, BearerTokenIsRefusedOnceItHasExpired) {
    start({"--access-token-lifetime", "2"});
    const std::string access = login().value("access_token", "");
    const auto fresh = post_json("/auth/game-token", Json::object(), access);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200) << fresh->body;
    EXPECT_TRUE(Json::parse(fresh->body).at("ticket").is_string());

    // The sleep passes the two-second lifetime by more than a second, so an expiry kept in whole
    // seconds has run out too. The first use of the token has to come before this wait, to show
    // that it was good.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    for (const std::string path : {"/auth/game-token", "/auth/me/characters"}) {
        auto c = client();
        const httplib::Headers headers{{"Authorization", "Bearer " + access}};
        // The ticket endpoint takes a POST and the characters endpoint a GET. Both must refuse the
        // old token in the same words.
        const auto res = path == "/auth/game-token" ? c.Post(path.c_str(), headers, "{}", "application/json")
                                                    : c.Get(path.c_str(), headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << path;
        EXPECT_EQ(Json::parse(res->body).at("detail"), "Invalid or expired access token.");
    }
}

TEST_F(Backend, UnknownOrMissingBearerTokenIsRefused) {
    start();
    EXPECT_EQ(post_json("/auth/game-token", Json::object(), "not-a-token")->status, 401);
    EXPECT_EQ(post_json("/auth/game-token", Json::object())->status, 401);
    const std::string access = login().value("access_token", "");
    auto c = client();
    const auto me = c.Get("/auth/me/characters", httplib::Headers{{"Authorization", "Bearer " + access}});
    ASSERT_TRUE(me);
    // Wanderer is the name of the seeded account, so this shows the token leading to its owner and
    // not merely being accepted.
    EXPECT_EQ(Json::parse(me->body).at("display_name"), "Wanderer");
}

TEST_F(Backend, AccountsAndRefreshTokensSurviveARestart) {
    start();
    const Json account = {{"email", "ann@vaelmoor.test"},
                          {"password", "ann-secret-1"},
                          {"password_repeat", "ann-secret-1"},
                          {"username", "Ann"}};
    const auto registered = post_json("/auth/launcher-register", account);
    ASSERT_TRUE(registered);
    ASSERT_EQ(registered->status, 201) << registered->body;
    EXPECT_EQ(Json::parse(registered->body).at("status"), "verify_email");
    // Signing in works at once although the answer to the registration was verify_email, because
    // the development backend confirms the address itself. This refresh token is issued before the
    // restart and used after it.
    const std::string refresh_token = login("ann@vaelmoor.test", "ann-secret-1").value("refresh_token", "");

    // Stopping and starting the same object keeps its setup, so the new process opens the same
    // accounts.sqlite. Anything held in memory alone would be lost here.
    backend->stop();
    backend->start();
    EXPECT_EQ(login("ann@vaelmoor.test", "ann-secret-1").value("token_type", ""), "Bearer");
    const auto refreshed = refresh(refresh_token);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->status, 200);
    // The seeded account is not made twice.
    EXPECT_EQ(login().value("token_type", ""), "Bearer");
}

TEST_F(Backend, RegistrationAnswersInTheShapesTheLauncherReads) {
    start();
    const auto form = [](std::string email, std::string username, std::string password, std::string repeat) {
        return Json{{"email", email}, {"password", password}, {"password_repeat", repeat}, {"username", username}};
    };
    const auto invalid = post_json("/auth/launcher-register", form("not-an-address", "x", "short", "other"));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->status, 422);
    std::set<std::string> fields;
    const Json refusal = Json::parse(invalid->body);
    // The last element of each loc names the field. Collecting the names in a set makes their
    // order and any repeats irrelevant, so only which fields were refused counts.
    for (const auto& error : refusal.at("detail")) fields.insert(error.at("loc").back());
    EXPECT_EQ(fields, (std::set<std::string>{"email", "username", "password", "password_repeat"}));

    const auto taken = post_json("/auth/launcher-register", form(dev_email, "Someone", "long-enough", "long-enough"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 409);
    // For a taken address, detail is an object with a fields member, whereas the 422 answer above
    // has a list of errors there. A reader has to tell the two shapes apart.
    EXPECT_TRUE(Json::parse(taken->body).at("detail").at("fields").contains("email"));

    // The domain of the address picks the failure: bad-gateway.test gives 502 and
    // server-error.test gives 500. The name and passwords are acceptable, so nothing else can be
    // the cause.
    const auto gateway =
        post_json("/auth/launcher-register", form("ann@bad-gateway.test", "Ann", "long-enough", "long-enough"));
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->status, 502);
    const auto broken =
        post_json("/auth/launcher-register", form("ann@server-error.test", "Ann", "long-enough", "long-enough"));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 500);

    const auto made =
        post_json("/auth/launcher-register", form("bo@vaelmoor.test", "Bo", "long-enough", "long-enough"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->status, 422) << "two letters are too short a name";
    // The same address goes through with a longer name, so the refused attempt just before has not
    // reserved it.
    const auto accepted =
        post_json("/auth/launcher-register", form("bo@vaelmoor.test", "Bo_2", "long-enough", "long-enough"));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 201);
    EXPECT_THAT(backend->log(), HasSubstr("new account Bo_2: e-mail address confirmed by the development backend"));
    EXPECT_EQ(login("bo@vaelmoor.test", "long-enough").value("token_type", ""), "Bearer");
}

TEST_F(Backend, LogsOneLinePerRequestAndNoSecret) {
    start();
    const Json tokens = login();
    const std::string code = authorization_code(challenge_of(verifier));
    ASSERT_EQ(exchange(code, verifier)->status, 200);
    (void)refresh(tokens.at("refresh_token"));

    // The log is written by another process and may lag behind the answers. Waiting for these
    // lines first means that the search for secrets below runs on a log that already holds the
    // requests which carried them.
    for (const char* line : {"[DEVSERVER] POST /auth/launcher-login 200\n", "[DEVSERVER] GET /oauth2/authorize 200\n",
                             "[DEVSERVER] POST /oauth2/authorize 302\n", "[DEVSERVER] POST /oauth2/token 200\n"})
        EXPECT_TRUE(backend->wait_for_log(line)) << line;
    const std::string log = backend->log();
    for (const std::string& secret :
         {tokens.at("access_token").get<std::string>(), tokens.at("refresh_token").get<std::string>(), code, verifier,
          challenge_of(verifier), std::string("abcdefghijklmnopqrstuvwx")})
        EXPECT_THAT(log, Not(HasSubstr(secret)));
    // The seeded password is printed once, at start, and never again.
    const std::size_t first = log.find(dev_password);
    // This has to stop the test: npos + 1 wraps to 0, and the next search would then start at the
    // beginning of the log.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(dev_password, first + 1), std::string::npos);
}

// The peak resident memory of a process, from the kernel, in MiB.
long peak_memory_mib(pid_t pid) {
    // VmHWM is the highest resident size so far, so it can be read after the load is over.
    // std::stol skips the blanks after the label and stops at the unit: "VmHWM: 153600 kB" gives
    // 153600 / 1024 = 150. The result is -1 if the process or the line is not found.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
    return -1;
}

// The raw answer to `request` on a connection of its own.
std::string raw_answer(std::uint16_t port, const std::string& request) {
    // The bytes go out exactly as given, which an HTTP client wouldn't allow: it works out its own
    // length header and encodes the path.
    test::RawConnection connection(port);
    EXPECT_TRUE(connection.send(request));
    return connection.read_all();
}

TEST_F(Backend, BodiesAreCappedAndBodiesOfNoStatedLengthRefused) {
    start();
    // The head has no closing blank line yet. Each case below adds its own length header and then
    // the blank line that ends the head.
    const std::string head =
        "POST /auth/launcher-login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // Refused from the head alone, before any of the body is read.
    EXPECT_THAT(raw_answer(backend->port(), head + "Content-Length: 1073741824\r\n\r\n{"),
                testing::StartsWith("HTTP/1.1 413 "));
    // A chunked body doesn't say how long it will be, so it can't be held against the cap
    // beforehand. It gets 411, Length Required.
    EXPECT_THAT(raw_answer(backend->port(), head + "Transfer-Encoding: chunked\r\n\r\n"),
                testing::StartsWith("HTTP/1.1 411 "));
    // This body is sent in full with a true length and is still over the cap, so the limit holds
    // for ordinary clients as well. The login after it shows that the backend goes on serving.
    const auto large = post_json("/auth/launcher-login", {{"email", dev_email}, {"password", std::string(9000, 'p')}});
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_TRUE(login().contains("access_token"));
}

TEST_F(Backend, PasswordChecksAtOnceAreBoundedAndFailuresPerAddressAreSlowedDown) {
    // In the sanitizer build the backend's freed blocks would wait in the
    // sanitizer's quarantine and count as its own.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // This must come before start(), because a child process receives its environment when it is
    // launched. Options that are already set are kept in front of the added one.
    const test::EnvGuard no_quarantine("ASAN_OPTIONS",
                                       std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0");
    start();
    // Each check takes 16 MiB while it runs; 64 at once took a gigabyte.
    std::vector<std::thread> guesses;
    // Every thread guesses at an address of its own, so no address collects enough failures to be
    // held and each answer is 401. The index is captured by value because the loop goes on
    // changing it while the threads run.
    for (int i = 0; i < 64; ++i)
        guesses.emplace_back([&, i] {
            const auto res = post_json("/auth/launcher-login",
                                       {{"email", "guess" + std::to_string(i) + "@vaelmoor.test"}, {"password", "x"}});
            ASSERT_TRUE(res) << httplib::to_string(res.error());
            EXPECT_EQ(res->status, 401);
        });
    for (auto& guess : guesses) guess.join();
    // All 64 checks at once would need 64 * 16 = 1024 MiB. Staying under 200 leaves room for no
    // more than 12 at a time, which is 192 MiB, before counting the rest of the process.
    EXPECT_LT(peak_memory_mib(backend->pid()), 200);

    // The address is in capitals here and in small letters in the form request below. Both get
    // 429, so failures are counted for the address whatever its case.
    const auto try_password = [&](const std::string& password) {
        return post_json("/auth/launcher-login", {{"email", "DEV@vaelmoor.test"}, {"password", password}});
    };
    // All five failures are still answered 401; the hold applies from the sixth attempt on.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(try_password("guess")->status, 401);
    // Held now, even for the right password, in any spelling of the address
    // and on the sign-in form too; other addresses are not.
    const auto held = try_password(dev_password);
    EXPECT_EQ(held->status, 429);
    EXPECT_EQ(held->get_header_value("Retry-After"), "1");
    auto params = authorize_params(43210, challenge_of(verifier));
    params.emplace("email", dev_email);
    params.emplace("password", dev_password);
    EXPECT_EQ(post_form("/oauth2/authorize", params)->status, 429);
    EXPECT_EQ(post_json("/auth/launcher-login", {{"email", "other@vaelmoor.test"}, {"password", "x"}})->status, 401);
    // Once the hold has passed, the right password signs in and clears it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(try_password(dev_password)->status, 200);
    EXPECT_EQ(try_password("guess")->status, 401);
}

TEST_F(Backend, ConnectionsThatSendTheirHeadSlowlyDoNotStarveOthers) {
    start();
    // The object has a name so that it lives to the end of the test and the slow connections stay
    // open during the logins below. A starved login would show as a failure once the client's
    // timeouts of 10 and 30 seconds run out.
    const test::DrippingConnections slow(backend->port(), 100, "POST /auth/launcher-login HTTP/1.1",
                                         std::chrono::seconds(2));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(login().contains("access_token"));
}

TEST_F(Backend, ARequestPathCannotForgeALogLine) {
    start();
    // Decoded, %0a is a line feed, and the text after it looks like a log line of the backend's
    // own. The expected entry shows the path decoded, with %20 as a space, but its control
    // characters written as %0A and %0D again.
    const std::string answer = raw_answer(
        backend->port(), "GET /x%0a[DEVSERVER]%20forged%0d HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_THAT(answer, testing::StartsWith("HTTP/1.1 404 "));
    ASSERT_TRUE(backend->wait_for_log("GET /x%0A[DEVSERVER] forged%0D 404\n"));
    EXPECT_THAT(backend->log(), Not(HasSubstr("\n[DEVSERVER] forged")));
}

TEST_F(Backend, TheAccountDatabaseIsReadableByItsOwnerAlone) {
    const auto mode = [](const std::filesystem::path& file) {
        // The mask keeps the nine read, write and execute bits, so the comparison with owner_only
        // is exact: 0600 and nothing more.
        return std::filesystem::status(file).permissions() & std::filesystem::perms::all;
    };
    constexpr auto owner_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    start();
    EXPECT_TRUE(login().contains("access_token"));
    // In write-ahead mode SQLite keeps two companion files while the database is open. New rows
    // sit in the -wal file until a checkpoint, so it needs the same protection as the database
    // itself.
    for (const char* name : {"accounts.sqlite", "accounts.sqlite-wal", "accounts.sqlite-shm"})
        EXPECT_EQ(mode(dir / name), owner_only) << name;
    // One made readable by others before is narrowed at the next start.
    backend->stop();
    // The mode goes from 0600 to 0604 while no backend runs, so only the start that follows can
    // set it back.
    std::filesystem::permissions(dir / "accounts.sqlite", std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    backend->start();
    EXPECT_EQ(mode(dir / "accounts.sqlite"), owner_only);
}

// Two backends on one port would split its connections between them.
TEST_F(Backend, ASecondBackendCannotListenOnItsPort) {
    start();
    const std::string port = std::to_string(backend->port());
    // The second backend has a database of its own, so the port is the only thing the two compete
    // for. Exit code 1 marks this failure, whereas a bad --listen value gives 2 in the tests
    // below.
    const auto second = test::run_program(
        VAELMOOR_DEVSERVER_PATH, {"--listen", "127.0.0.1:" + port, "--database", (dir / "second.sqlite").string()});
    EXPECT_EQ(second.exit_code, 1) << second.stderr_text;
    EXPECT_THAT(second.stderr_text, HasSubstr("[DEVSERVER] Error: cannot listen on 127.0.0.1:" + port));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(login().contains("refresh_token"));
}

TEST(BackendListenFlag, RefusesEveryAddressThatIsNotALoopbackOne) {
    test::TempDir dir;
    for (const std::string address :
         {"0.0.0.0:8787", "192.168.1.20:8787", "[::]:8787", "example.com:8787", "10.127.0.1:8787", "127.0.0.1"}) {
        const auto result = test::run_program(VAELMOOR_DEVSERVER_PATH,
                                              {"--listen", address, "--database", (dir / "db.sqlite").string()});
        EXPECT_EQ(result.exit_code, 2) << address << ": " << result.stderr_text;
        EXPECT_THAT(result.stderr_text, HasSubstr("[DEVSERVER] Error: ")) << address;
    }
    const auto refused = test::run_program(VAELMOOR_DEVSERVER_PATH, {"--listen", "0.0.0.0:8787"});
    EXPECT_THAT(refused.stderr_text, HasSubstr("not a loopback address"));
}

TEST(BackendListenFlag, ServesOnAnyLoopbackAddress) {
    test::TempDir dir;
    // Port 0 lets the system pick a free one, so the expected text stops at the colon. localhost
    // has to be shown as the numeric address it was resolved to.
    for (const auto& [address, shown] :
         {std::pair{"127.0.0.2:0", "http://127.0.0.2:"}, std::pair{"localhost:0", "http://127.0.0.1:"}}) {
        // Declared inside the loop, the program object is gone before the next round opens the
        // same database and log.
        test::LoggedProgram backend(VAELMOOR_DEVSERVER_PATH,
                                    {"--listen", address, "--database", (dir / "db.sqlite").string()}, dir / "log");
        EXPECT_TRUE(backend.wait_for_line(std::string("Listening on ") + shown, std::chrono::seconds(30)))
            << backend.log();
    }
}

}  // namespace
}  // namespace vaelmoor
