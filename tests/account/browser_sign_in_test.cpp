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
#include <mutex>
#include <set>
#include <thread>

#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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
    EXPECT_EQ(seen.size(), std::size_t(verifiers));
    // 128,000 draws: about 1,939 per character with a spread of 44. A plain
    // byte modulo 66 would give the last eight characters only about 1,500.
    ASSERT_EQ(counts.size(), unreserved.size());
    for (const auto& [c, n] : counts) {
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
    EXPECT_NE(*first, *second);
}

TEST(Pkce, AuthorizationAddressHasItsPartsInOrderWithFormEncodedValues) {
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
        std::optional<std::string> code;
        std::optional<std::string> state;
    };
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

// The identity provider's authorization page: it records the request and
// sends the browser on to the address `redirect` makes from the
// redirect_uri and state it was given.
class TestIdentityProvider {
public:
    using Redirect = std::function<std::string(const std::string& redirect_uri, const std::string& state)>;

    explicit TestIdentityProvider(Redirect redirect) : redirect_(std::move(redirect)) {
        server_.routes().Get("/oauth2/authorize", [this](const httplib::Request& in, httplib::Response& out) {
            std::lock_guard lock(mutex_);
            for (const auto& [name, value] : in.params) params_[name] = value;
            out.set_redirect(redirect_(in.get_param_value("redirect_uri"), in.get_param_value("state")));
        });
        server_.start();
    }

    std::string authorize_endpoint() const { return server_.base_url() + "/oauth2/authorize"; }
    std::map<std::string, std::string> params() const {
        std::lock_guard lock(mutex_);
        return params_;
    }
    std::string target() const {
        const auto seen = server_.seen();
        return seen.empty() ? std::string() : seen.back().path;
    }

private:
    Redirect redirect_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> params_;
    test::LoopbackServer server_;
};

class BrowserRedirectTest : public ::testing::Test {
protected:
    BrowserRedirectTest()
        : path_("PATH", std::string(VAELMOOR_TEST_PROGRAMS_DIR) + ":" + std::getenv("PATH")),
          log_("VAELMOOR_BROWSER_LOG", (dir_ / "page").string()),
          idle_("VAELMOOR_BROWSER_IDLE", std::nullopt) {}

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
        for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(20ms);
        const std::string text = test::read_file(file);
        const std::size_t first = text.find('\n');
        const std::size_t second = text.find('\n', first + 1);
        return {std::stoi(text.substr(0, first)), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    }

    void expect_done_page() const {
        const BrowserPage seen = page();
        EXPECT_EQ(seen.status, 200);
        EXPECT_EQ(seen.content_type, "text/html; charset=utf-8");
        EXPECT_EQ(seen.body, sign_in_done_page);
        EXPECT_EQ(seen.body.size(), 121u);
    }

    test::TempDir dir_;
    test::EnvGuard path_;
    test::EnvGuard log_;
    test::EnvGuard idle_;
};

TEST_F(BrowserRedirectTest, RedirectWithCodeAndStateGivesTheCodeForTheVerifierBehindTheChallenge) {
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
    EXPECT_EQ(params.at("code_challenge"), code_challenge(redirect->code_verifier));
    EXPECT_EQ(idp.target(), "/oauth2/authorize" + authorization_url("", params.at("redirect_uri"),
                                                                    params.at("code_challenge"), params.at("state")));
}

TEST_F(BrowserRedirectTest, PlusAndEncodedPlusInTheCodeAreDecodedAsAFormValue) {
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
        fs::remove(dir_ / "page");
        TestIdentityProvider idp(c.redirect);
        auto redirect = sign_in(idp);
        ASSERT_FALSE(redirect) << c.what;
        EXPECT_EQ(redirect.error(), c.error) << c.what;
        expect_done_page();
    }
}

TEST_F(BrowserRedirectTest, NoRedirectBeforeTheDeadlineTimesOutWithinOneMoreWait) {
    test::EnvGuard idle("VAELMOOR_BROWSER_IDLE", "1");
    TestIdentityProvider idp([](const std::string& uri, const std::string&) { return uri; });
    const auto before = std::chrono::steady_clock::now();
    auto redirect = sign_in(idp, 3s);
    const auto waited = std::chrono::steady_clock::now() - before;
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), "Browser sign-in timed out");
    EXPECT_GE(waited, 3s);
    EXPECT_LE(waited, 5500ms);
    EXPECT_TRUE(idp.params().empty());
}

TEST_F(BrowserRedirectTest, NoBrowserOpenerIsReported) {
    test::EnvGuard path("PATH", dir_.path().string());
    TestIdentityProvider idp([](const std::string& uri, const std::string&) { return uri; });
    auto redirect = sign_in(idp);
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), "Could not open browser: No such file or directory");
}

}  // namespace
}  // namespace vaelmoor
