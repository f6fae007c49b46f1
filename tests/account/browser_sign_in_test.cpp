// Browser sign-in: the PKCE values, the redirect's query, and the whole
// redirect over real loopback HTTP, with a stand-in "xdg-open" on PATH that
// follows the authorization address like a browser tab, and a test identity
// provider behind it.

#include "account/browser_sign_in.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "support/credential_service.hpp"
#include "support/descriptors.hpp"
#include "support/env_guard.hpp"
#include "support/identity_provider.hpp"
#include "support/process_run.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::TestIdentityProvider;

// 52 letters, 10 digits and four marks make 66 characters, all that RFC 7636 allows in a verifier.
constexpr std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

TEST(Pkce, VerifiersAre64UnreservedCharactersDrawnEvenly) {
    std::map<char, int> counts;
    std::set<std::string> seen;
    constexpr int verifiers = 2000;
    for (int i = 0; i < verifiers; ++i) {
        auto verifier = make_code_verifier();
        ASSERT_TRUE(verifier) << verifier.error();
        ASSERT_EQ(verifier->size(), 64u);
        for (char c : *verifier) {
            ASSERT_NE(unreserved.find(c), std::string_view::npos) << c;
            ++counts[c];
        }
        seen.insert(*verifier);
    }
    // A repeated verifier would make the set smaller than the number drawn; among 66^64 values a
    // repeat means a broken random source.
    EXPECT_EQ(seen.size(), std::size_t(verifiers));
    // 128,000 draws: about 1,939 per character with a spread of 44. A plain
    // byte modulo 66 would give the last eight characters only about 1,500.
    ASSERT_EQ(counts.size(), unreserved.size());
    for (const auto& [c, n] : counts) {
        // Both limits lie about 5.4 spreads from 1,939, so chance hardly ever trips them, but a
        // biased draw does: 256 = 3 * 66 + 58, so a plain modulo gives 58 characters four byte
        // values each and the last eight only three.
        EXPECT_GT(n, 1700) << c;
        EXPECT_LT(n, 2180) << c;
    }
}

TEST(Pkce, ChallengeIsTheUnpaddedBase64UrlSha256OfTheVerifier) {
    // The worked example of RFC 7636, appendix B.
    EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto verifier = make_code_verifier();
    ASSERT_TRUE(verifier);
    const std::string challenge = code_challenge(*verifier);
    // A SHA-256 digest has 32 bytes, which take 44 Base64 characters with padding and 43 once the
    // single "=" is dropped.
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(challenge.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

TEST(Pkce, StatesAre24LowerCaseLetters) {
    auto first = make_state();
    auto second = make_state();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 24u);
    EXPECT_EQ(first->find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    // 24 letters out of 26 hold about 112 random bits, so two equal states in a row mean that the
    // source repeats itself.
    EXPECT_NE(*first, *second);
}

TEST(Pkce, AuthorizationAddressHasItsPartsInOrderWithFormEncodedValues) {
    // The endpoint is taken as it stands and only the values are encoded: ":" becomes "%3A", "/"
    // becomes "%2F", and the spaces between the scopes become "+".
    EXPECT_EQ(authorization_url("https://id.example/application/o/authorize/", "http://127.0.0.1:50123/callback",
                                "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "abcdefghijklmnopqrstuvwx"),
              "https://id.example/application/o/authorize/?response_type=code&client_id=ovyx-launcher"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A50123%2Fcallback"
              "&scope=openid+profile+email+offline_access"
              "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
              "&code_challenge_method=S256&state=abcdefghijklmnopqrstuvwx");
}

TEST(CallbackQuery, TakesCodeAndStateDecodedAsFormValues) {
    struct Case {
        const char* target;
        // nullopt means that the name did not occur, "" that it occurred without a value; callers
        // tell a missing code from an empty one by this.
        std::optional<std::string> code;
        std::optional<std::string> state;
    };
    // In "50%25%zz%4" only "%25" is decoded, which gives "50%%zz%4". In "code=a=b" the first "="
    // alone splits name from value. The path plays no part, as "/other/path" shows, and the empty
    // piece between two "&" is passed over.
    const Case cases[] = {
        {"/callback?code=abc&state=xyz", "abc", "xyz"},
        {"/callback", std::nullopt, std::nullopt},
        {"/callback?", std::nullopt, std::nullopt},
        {"/callback?code=a%2Bb", "a+b", std::nullopt},
        {"/callback?code=a+b", "a b", std::nullopt},
        {"/callback?code=%C3%A9t%c3%a9", "\xC3\xA9t\xC3\xA9", std::nullopt},
        // A byte that is not UTF-8 becomes the replacement character.
        {"/callback?code=x%FFy", "x\xEF\xBF\xBDy", std::nullopt},
        // A "%" without two hex digits is kept as it stands.
        {"/callback?code=50%25%zz%4", "50%%zz%4", std::nullopt},
        // The later piece wins; a name without "=" has the empty value.
        {"/callback?state=one&code=c&state=two", "c", "two"},
        {"/callback?code&state=s", "", "s"},
        {"/callback?code=a=b", "a=b", std::nullopt},
        // Names are compared undecoded, and nothing else is read.
        {"/callback?%63ode=x&state%3D=y&error=access_denied", std::nullopt, std::nullopt},
        // The query ends at the next "?".
        {"/callback?state=s?code=c", std::nullopt, "s"},
        {"/other/path?x=1&&code=z", "z", std::nullopt},
    };
    for (const auto& c : cases) {
        const CallbackParams params = parse_callback_target(c.target);
        EXPECT_EQ(params.code, c.code) << c.target;
        EXPECT_EQ(params.state, c.state) << c.target;
    }
}

// What the test browser saw at the end of its redirects.
struct BrowserPage {
    int status = 0;
    std::string content_type;
    std::string body;
};

class BrowserRedirectTest : public ::testing::Test {
protected:
    BrowserRedirectTest()
        : path_("PATH", std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH")),
          log_("VAELMOOR_BROWSER_LOG", (dir_ / "page").string()),
          idle_("VAELMOOR_BROWSER_IDLE", std::nullopt) {}

    // A failed bind gets the prefix "bind: ", which sets a broken test environment apart from an
    // error of the redirect itself. The long default deadline is only a ceiling, since the wait
    // ends with the redirect.
    std::expected<BrowserRedirect, std::string> sign_in(const TestIdentityProvider& idp,
                                                        std::chrono::milliseconds deadline = 30s) {
        BrowserSignInOptions options;
        options.authorize_endpoint = idp.authorize_endpoint();
        options.deadline = deadline;
        auto server = start_loopback_server();
        if (!server) return std::unexpected("bind: " + server.error());
        return await_browser_redirect(*server, options);
    }

    BrowserPage page() const {
        const fs::path file = dir_ / "page";
        // The browser is a process of its own and may write its page after the sign-in has
        // returned, so the file is polled for up to 500 * 20 ms, ten seconds.
        for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(20ms);
        const std::string text = test::read_file(file);
        // The file holds the status, the content type and then the body, which may have line
        // breaks of its own. In "200\ntext/html\nHi" the breaks are at 3 and 13, so the type is
        // the 13 - 3 - 1 = 9 characters from 4 on.
        const std::size_t first = text.find('\n');
        const std::size_t second = text.find('\n', first + 1);
        return {std::stoi(text.substr(0, first)), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    }

    void expect_done_page() const {
        const BrowserPage seen = page();
        EXPECT_EQ(seen.status, 200);
        EXPECT_EQ(seen.content_type, "text/html; charset=utf-8");
        EXPECT_EQ(seen.body, sign_in_done_page);
        // The line above compares with the launcher's own constant and would follow an edit of it;
        // the fixed size makes such an edit show.
        EXPECT_EQ(seen.body.size(), 121u);
    }

    // Must stay declared before the guards: members are initialized in this order, and log_ takes
    // its value from this folder's path.
    test::TempDir dir_;
    test::EnvGuard path_;
    test::EnvGuard log_;
    test::EnvGuard idle_;
};

TEST_F(BrowserRedirectTest, RedirectWithCodeAndStateGivesTheCodeForTheVerifierBehindTheChallenge) {
    // The state comes before the code here, while the other tests send the code first, so neither
    // order may be relied on.
    TestIdentityProvider idp(
        [](const std::string& uri, const std::string& state) { return uri + "?state=" + state + "&code=the-code"; });
    auto redirect = sign_in(idp);
    ASSERT_TRUE(redirect) << redirect.error();
    EXPECT_EQ(redirect->code, "the-code");
    expect_done_page();

    const auto params = idp.params();
    EXPECT_EQ(params.at("response_type"), "code");
    EXPECT_EQ(params.at("client_id"), "ovyx-launcher");
    EXPECT_EQ(params.at("scope"), "openid profile email offline_access");
    EXPECT_EQ(params.at("code_challenge_method"), "S256");
    EXPECT_EQ(params.at("redirect_uri"), redirect->redirect_uri);
    EXPECT_THAT(redirect->redirect_uri, ::testing::MatchesRegex(R"(http://127\.0\.0\.1:[0-9]+/callback)"));
    // The verifier handed back must be the one whose hash went out in the address, or the provider
    // would refuse the later exchange.
    EXPECT_EQ(params.at("code_challenge"), code_challenge(redirect->code_verifier));
    // With an empty endpoint authorization_url gives just the "?" and the query, so this compares
    // the raw request target, including the order and encoding that the decoded map above cannot
    // show.
    EXPECT_EQ(idp.target(), "/oauth2/authorize" + authorization_url("", params.at("redirect_uri"),
                                                                    params.at("code_challenge"), params.at("state")));
}

TEST_F(BrowserRedirectTest, PlusAndEncodedPlusInTheCodeAreDecodedAsAFormValue) {
    // In a form value a bare "+" means a space, so a real plus has to arrive as "%2B".
    const std::pair<const char*, const char*> cases[] = {{"a%2Bb", "a+b"}, {"a+b", "a b"}};
    for (const auto& [sent, expected] : cases) {
        TestIdentityProvider idp([sent](const std::string& uri, const std::string& state) {
            return uri + "?code=" + sent + "&state=" + state;
        });
        auto redirect = sign_in(idp);
        ASSERT_TRUE(redirect) << redirect.error();
        EXPECT_EQ(redirect->code, expected);
    }
}

TEST_F(BrowserRedirectTest, RefusedRedirectsStillShowTheDonePage) {
    struct Case {
        const char* what;
        TestIdentityProvider::Redirect redirect;
        const char* error;
    };
    const Case cases[] = {
        {"wrong state",
         [](const std::string& uri, const std::string& state) { return uri + "?code=c&state=x" + state; },
         "OAuth state mismatch (possible CSRF)"},
        {"no state", [](const std::string& uri, const std::string&) { return uri + "?code=c"; },
         "OAuth state mismatch (possible CSRF)"},
        {"error instead of a code",
         [](const std::string& uri, const std::string& state) {
             // The state is right here, so the state check passes and the missing code decides the
             // message; the provider's own error text does not appear in it.
             return uri + "?error=access_denied&error_description=no&state=" + state;
         },
         "No code returned from Authentik"},
        {"another path first",
         [](const std::string& uri, const std::string&) {
             return uri.substr(0, uri.size() - std::string_view("/callback").size()) + "/favicon.ico";
         },
         "OAuth state mismatch (possible CSRF)"},
    };
    for (const auto& c : cases) {
        // The page of the case before has to go first, or page() would find it at once and judge
        // the old answer.
        fs::remove(dir_ / "page");
        TestIdentityProvider idp(c.redirect);
        auto redirect = sign_in(idp);
        ASSERT_FALSE(redirect) << c.what;
        EXPECT_EQ(redirect.error(), c.error) << c.what;
        expect_done_page();
    }
}

TEST_F(BrowserRedirectTest, NoRedirectBeforeTheDeadlineTimesOutWithinOneMoreWait) {
    // Replaces the fixture's setting for this test: the opener starts but does not follow the
    // address, so nothing ever reaches the listener.
    test::EnvGuard idle("VAELMOOR_BROWSER_IDLE", "1");
    TestIdentityProvider idp([](const std::string& uri, const std::string&) { return uri; });
    // The steady clock is not moved by changes of the system time, which would falsify a measured
    // wait.
    const auto before = std::chrono::steady_clock::now();
    auto redirect = sign_in(idp, 3s);
    const auto waited = std::chrono::steady_clock::now() - before;
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), "Browser sign-in timed out");
    EXPECT_GE(waited, 3s);
    // The deadline may be noticed only after a wait already begun, so 2.5 seconds are allowed on
    // top of the three.
    EXPECT_LE(waited, 5500ms);
    // No request reached the provider, so the timeout comes from silence and not from a redirect
    // that was refused.
    EXPECT_TRUE(idp.params().empty());
}

TEST_F(BrowserRedirectTest, NoBrowserOpenerIsReported) {
    // The only folder on PATH is the test's own, which holds no programs, so starting the opener
    // fails with the system's text for a missing file.
    test::EnvGuard path("PATH", dir_.path().string());
    TestIdentityProvider idp([](const std::string& uri, const std::string&) { return uri; });
    auto redirect = sign_in(idp);
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), "Could not open browser: No such file or directory");
}

// The whole sign-in on its thread body: the event it sends and what it
// stored.
class BrowserSignInTest : public BrowserRedirectTest {
protected:
    // Runs the thread body on the calling thread, so its event is already in the channel when it
    // returns and can be taken without waiting. Each run must send exactly one event, whether it
    // succeeds or fails.
    AuthEvent run(const TestIdentityProvider& idp, std::chrono::milliseconds deadline = 30s) {
        BrowserSignInOptions options;
        options.authorize_endpoint = idp.authorize_endpoint();
        options.deadline = deadline;
        auto [sender, receiver] = make_auth_event_channel();
        // The entry named here is the one stored() reads, so a test sees what its own sign-in left
        // behind.
        browser_sign_in(sender, options, idp.account(credentials_.name()));
        auto event = receiver.try_receive();
        EXPECT_TRUE(event) << "no event sent";
        EXPECT_FALSE(receiver.try_receive()) << "more than one event sent";
        // EXPECT_TRUE does not stop the test, so a missing event is replaced by an error that
        // callers can still inspect and print.
        return event ? std::move(*event) : AuthEvent(AuthEvent::Error{"<no event>"});
    }

    // Opens the entry anew on each call. A failed load and an entry without a token both give
    // nullopt.
    std::optional<std::string> stored() const {
        auto token = open_refresh_token_entry(credentials_.name())->load();
        return token ? *token : std::nullopt;
    }

    // Any other event gives a placeholder text, so a comparison fails with a readable message and
    // no null pointer is followed.
    static std::string error_of(const AuthEvent& event) {
        const auto* error = event.get_if<AuthEvent::Error>();
        return error ? error->message : "<not an error>";
    }

    test::TestCredentialService credentials_;
};

// The code is captured by copy, because the returned function outlives the parameter. It goes into
// the query unencoded, so a caller who needs "a+b" to arrive passes "a%2Bb".
auto code_redirect(std::string code) {
    return
        [code](const std::string& uri, const std::string& state) { return uri + "?code=" + code + "&state=" + state; };
}

TEST_F(BrowserSignInTest, CodeIsExchangedWithTheVerifierAndTheSessionStored) {
    TestIdentityProvider idp(code_redirect("the-code"));
    const AuthEvent event = run(idp);

    const auto* signed_in = event.get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in) << error_of(event);
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_EQ(signed_in->access_token, "acc-1");
    EXPECT_EQ(signed_in->refresh_token, "rt-browser");
    EXPECT_EQ(stored(), "rt-browser");
    expect_done_page();

    // The five pairs in their order, and no client secret.
    const auto exchange = idp.exchange();
    const std::string uri = exchange.at("redirect_uri");
    const std::string port = uri.substr(17, uri.size() - 17 - 9);  // between "http://127.0.0.1:" and "/callback"
    std::string verifier_encoded;  // "~" is the one verifier character the form encoding changes
    for (char c : exchange.at("code_verifier")) verifier_encoded += c == '~' ? std::string("%7E") : std::string(1, c);
    const auto seen = idp.seen();
    // The provider also serves the browser's visit, so the token request is picked out by its
    // method.
    const auto token_request = std::ranges::find_if(seen, [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(token_request, seen.end());
    EXPECT_EQ(token_request->body,
              "grant_type=authorization_code&client_id=ovyx-launcher&code=the-code"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                  port + "%2Fcallback&code_verifier=" + verifier_encoded);
}

TEST_F(BrowserSignInTest, TheCodeIsExchangedAsTheRedirectDecodedIt) {
    // The code is decoded once from the redirect and encoded afresh for the exchange. An empty
    // code still counts as a code and is exchanged, unlike a missing one, which ends the sign-in
    // before that.
    const std::pair<const char*, const char*> cases[] = {{"a%2Bb", "a+b"}, {"a+b", "a b"}, {"", ""}};
    for (const auto& [sent, exchanged] : cases) {
        TestIdentityProvider idp(code_redirect(sent));
        const AuthEvent event = run(idp);
        EXPECT_TRUE(event.get_if<AuthEvent::SignedIn>()) << sent << ": " << error_of(event);
        EXPECT_EQ(idp.exchange().at("code"), exchanged);
    }
}

TEST_F(BrowserSignInTest, ExchangeFailuresAreReportedAndNothingIsStored) {
    using Answer = TestIdentityProvider::Answer;
    struct Case {
        std::optional<Answer> answer;
        // Only the start is compared where the message goes on with the JSON reader's own words.
        std::string error_start;
    };
    // A status of 200 is not enough: the answer must also be JSON with an access token.
    const Case cases[] = {
        {Answer{400, R"({"error":"invalid_grant"})"}, "Token exchange failed: HTTP 400 Bad Request"},
        {Answer{503, ""}, "Token exchange failed: HTTP 503 Service Unavailable"},
        {Answer{200, R"({"refresh_token":"rt"})"}, "Bad token response: "},
        {Answer{200, "<html>"}, "Bad token response: "},
    };
    for (const auto& c : cases) {
        TestIdentityProvider idp(code_redirect("c"), c.answer);
        const std::string error = error_of(run(idp));
        EXPECT_TRUE(error.starts_with(c.error_start)) << error;
        // The third answer does carry a refresh token, but it must not be kept when the answer as
        // a whole is refused.
        EXPECT_EQ(stored(), std::nullopt);
    }
    // A missing access token is named by the reader.
    TestIdentityProvider idp(code_redirect("c"), Answer{200, R"({"refresh_token":"rt"})"});
    EXPECT_THAT(error_of(run(idp)), ::testing::HasSubstr("access_token"));
}

TEST_F(BrowserSignInTest, AnUnreachableTokenEndpointIsATransportFailure) {
    TestIdentityProvider idp(code_redirect("c"));
    BrowserSignInOptions options;
    options.authorize_endpoint = idp.authorize_endpoint();
    AccountSettings account = idp.account(credentials_.name());
    // Only the token endpoint is moved to a closed port. The authorization and the redirect still
    // succeed, so the failure falls on the exchange alone.
    account.token_endpoint = "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/token";
    auto [sender, receiver] = make_auth_event_channel();
    browser_sign_in(sender, options, account);
    auto event = receiver.try_receive();
    ASSERT_TRUE(event);
    EXPECT_THAT(error_of(*event), ::testing::StartsWith("Token exchange failed: "));
    // A message with "HTTP" after the prefix would mean that a status was received, but here no
    // answer came at all.
    EXPECT_THAT(error_of(*event), ::testing::Not(::testing::StartsWith("Token exchange failed: HTTP")));
}

TEST_F(BrowserSignInTest, AnAnswerWithoutRefreshTokenSignsInForThisRunOnly) {
    TestIdentityProvider idp(code_redirect("c"), TestIdentityProvider::Answer{200, R"({"access_token":"acc-1"})"});
    const AuthEvent event = run(idp);
    const auto* signed_in = event.get_if<AuthEvent::SignedIn>();
    ASSERT_TRUE(signed_in) << error_of(event);
    // "acc-1" is not a three-part token and no identity token came, so this name cannot have been
    // read from claims.
    EXPECT_EQ(signed_in->display_name, "Mira");
    EXPECT_FALSE(signed_in->refresh_token);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(BrowserSignInTest, ARefusedRedirectSendsItsErrorWithoutAnExchange) {
    // The code itself is usable, so only the state check keeps it from being exchanged.
    TestIdentityProvider idp([](const std::string& uri, const std::string&) { return uri + "?code=c&state=forged"; });
    EXPECT_EQ(error_of(run(idp)), "OAuth state mismatch (possible CSRF)");
    EXPECT_TRUE(idp.exchange().empty());
    EXPECT_EQ(stored(), std::nullopt);
}

// Forked before any thread of the test exists: nothing is reached but the
// failed bind.
TEST(BrowserSignInBind, AListenerThatCannotBindIsReported) {
    // The descriptor limit is set in a child process, so it ends with the child and the other
    // tests can still open files and sockets.
    const auto result = test::run_in_child([] {
        // The listener and the channel are used once before: a sanitizer's
        // first check of their types needs a descriptor of its own.
        (void)start_loopback_server();
        auto [sender, receiver] = make_auth_event_channel();
        sender.send(AuthEvent::Error{"warm-up"});
        (void)receiver.try_receive();
        test::forbid_new_descriptors();
        browser_sign_in(sender);
        auto event = receiver.try_receive();
        // Exit code 1 tells a missing or different event apart from an error with the wrong text,
        // which shows in the output compared below.
        if (!event || !event->get_if<AuthEvent::Error>()) return 1;
        // The child shares no memory with the test, so the message travels back over its standard
        // error.
        std::fputs(event->get_if<AuthEvent::Error>()->message.c_str(), stderr);
        return 0;
    });
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stderr_text, "Listener bind failed: Too many open files");
}

}  // namespace
}  // namespace vaelmoor
