// The sign-in commands against the identity stand-in (testing/identity), which the Vitest test
// testing/identity/native-sign-in.test.ts starts before running this program with
// MZX_TEST_IDENTITY_PORT and MZX_TEST_IDENTITY_CA set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "auth/base64url.h"
#include "auth/hardened_transport.h"
#include "auth/sign_in.h"
#include "auth/url.h"
#include "commands/auth/auth_commands.h"

namespace mirtolex_console::commands {
namespace {

std::string required_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// Copies the file's bytes through the stream buffer, newlines included. A path that cannot be
// opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real hosts, routed to the stand-in; the stand-in's certificate names them.
auth::HardenedTransport stand_in_transport() {
    const std::string port = required_env("MZX_TEST_IDENTITY_PORT");
    std::vector<std::string> routes;
    for (const auto* host : {"api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"})
        routes.push_back(std::string(host) + ":443:127.0.0.1:" + port);
    return *auth::HardenedTransport::for_tests(
        auth::kIdentityResponseCap, {read_file(required_env("MZX_TEST_IDENTITY_CA")), routes});
}

// Plays the browser: follows the authorisation URL to the stand-in's hosted page, whose answer
// is the redirect back to the app with the code and state.
class BrowserOpener final : public platform::UrlOpener {
  public:
    // The URL is recorded before the request, so an attempt that fails in transport still counts
    // as opened. The redirect target uses the app's own scheme, so it is read from the Location
    // header instead of being fetched. An answer without that header leaves the previous callback
    // in place.
    std::expected<void, std::string> open(const std::string& url) override {
        opened.push_back(url);
        const auto response = stand_in_transport().execute({"GET", url, {}, std::nullopt});
        if (!response) return std::unexpected(response.error().display());
        for (const auto& [name, value] : response->headers)
            if (name == "Location") callback = value;
        return {};
    }

    // The pattern accepts the name only at the start of the query or after an ampersand. For
    // "code=abc&state=xyz", asking for "state" gives "xyz". The value comes back without
    // percent-decoding, and a missing parameter or an unparsable callback gives an empty string.
    std::string callback_parameter(const std::string& name) const {
        const auto url = auth::Url::parse(callback);
        const std::string query = url && url->query() ? *url->query() : "";
        const std::regex pattern("(?:^|&)" + name + "=([^&]*)");
        std::smatch match;
        return std::regex_search(query, match, pattern) ? match[1].str() : "";
    }

    std::vector<std::string> opened;
    std::string callback;
};

// Stands for a desktop that cannot open links, with a fixed reason that the command must carry
// into its own error.
class FailingOpener final : public platform::UrlOpener {
  public:
    std::expected<void, std::string> open(const std::string&) override {
        return std::unexpected("no browser is installed");
    }
};

// A fixed clock lets the tests compare issued_at with an exact number of seconds.
constexpr auto kNow = std::chrono::sys_seconds(std::chrono::seconds(1'767'225'600));

SignInEnvironment environment(platform::UrlOpener& opener,
                              std::string bundle_identifier = "io.mirtolex.console") {
    return SignInEnvironment{
        std::move(bundle_identifier),
        [](const std::string& client_id, const std::optional<std::string>& origin) {
            return auth::public_client(client_id, origin, stand_in_transport());
        },
        &opener,
        [] { return kNow; },
    };
}

// Reads the middle part of a token without checking its signature. For "aaa.bbb.ccc" the dots are
// at 3 and 7, so substr(4, 3) gives "bbb", which is decoded and parsed.
nlohmann::json token_claims(const std::string& token) {
    const auto first = token.find('.');
    const auto second = token.find('.', first + 1);
    return nlohmann::json::parse(
        *auth::base64url::decode(token.substr(first + 1, second - first - 1)));
}

const auth::AuthConfig kConfig{"client_test", std::nullopt};

// Holds the AuthState that begin and complete share. GoogleTest builds a new fixture for each
// test, so a pending sign-in cannot leak from one test into the next.
class SignInFlow : public testing::Test {
  protected:
    // GoogleTest allows one stderr capture at a time, so the capture started here has to be ended
    // in TearDown.
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override {
        // Nothing secret reaches the log: no code, state, verifier or token.
        const std::string log = testing::internal::GetCapturedStderr();
        // Empty values are skipped because find("") returns 0 for any log and would look like a
        // leak. They do occur, as a session without a refresh token registers "".
        for (const auto& secret : secrets)
            if (!secret.empty()) {
                EXPECT_EQ(log.find(secret), std::string::npos) << secret;
            }
    }
    // The log is searched at teardown, so a value may be registered after the call that might have
    // logged it.
    void keep_secret(std::string value) { secrets.push_back(std::move(value)); }

    struct Callback {
        std::string code;
        std::string state;
    };
    // Begins a sign-in and plays the browser up to the callback, whose values stay secret.
    Callback begin_sign_in(const auth::AuthConfig& config = kConfig) {
        // EXPECT_ is used because ASSERT_ returns without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(auth_begin(state, config, environment(browser)).has_value());
        Callback callback{browser.callback_parameter("code"), browser.callback_parameter("state")};
        keep_secret(callback.code);
        keep_secret(callback.state);
        return callback;
    }

    // Runs the whole flow from begin to complete and registers both tokens as secrets before
    // handing the session back.
    auth::StoredAuthSession signed_in(const auth::AuthConfig& config = kConfig) {
        const auto callback = begin_sign_in(config);
        auto session = auth_complete(state, callback.code, callback.state, environment(browser));
        EXPECT_TRUE(session.has_value());
        keep_secret(session->access_token);
        keep_secret(session->refresh_token.value_or(""));
        return *session;
    }

    auth::AuthState state;
    BrowserOpener browser;
    std::vector<std::string> secrets;
};

TEST_F(SignInFlow, BeginOpensTheAuthorisationUrlAndCompleteGivesASession) {
    // The first row has no configured URL and falls back to the default origin. The second has a
    // trailing slash, which must be dropped: the expected prefix has a single slash before
    // "user_management".
    for (const auto& [auth_url, origin] :
         std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "https://api.workos.com"},
             {"https://auth.mirtolex.com/", "https://auth.mirtolex.com"}}) {
        // A fresh opener per row keeps the count of opened pages at one. The AuthState is shared
        // by both rows, which works because completing the first row consumes its pending sign-in.
        BrowserOpener opener;
        ASSERT_TRUE(auth_begin(state, {"client_test", auth_url}, environment(opener)).has_value());
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_TRUE(opener.opened[0].starts_with(origin + "/user_management/authorize?"))
            << opener.opened[0];
        EXPECT_TRUE(opener.callback.starts_with("mirtolex-console://auth/callback?"))
            << opener.callback;
        const auto code = opener.callback_parameter("code");
        const auto callback_state = opener.callback_parameter("state");
        keep_secret(code);
        keep_secret(callback_state);

        const auto session = auth_complete(state, code, callback_state, environment(opener));
        ASSERT_TRUE(session.has_value()) << session.error();
        keep_secret(session->access_token);
        keep_secret(session->refresh_token.value_or(""));
        EXPECT_EQ(token_claims(session->access_token)["sub"], "user_01STANDIN");
        EXPECT_TRUE(session->refresh_token.has_value());
        // The issue time comes from the injected clock, while the expiry must equal the token's
        // own exp claim.
        EXPECT_EQ(session->issued_at, 1'767'225'600u);
        EXPECT_EQ(session->expires_at,
                  token_claims(session->access_token)["exp"].get<std::uint64_t>());
    }
}

TEST_F(SignInFlow, CompleteWithoutASignInInProgressFails) {
    EXPECT_EQ(auth_complete(state, "code", "state", environment(browser)).error(),
              "There is no sign-in in progress.");
}

// Adding "x" guarantees a mismatch. The second call passes the right values and still fails, which
// shows that the failed attempt used up the pending sign-in.
TEST_F(SignInFlow, AWrongStateFailsAndEndsTheSignIn) {
    const auto callback = begin_sign_in();
    EXPECT_EQ(
        auth_complete(state, callback.code, callback.state + "x", environment(browser)).error(),
        "The sign-in callback did not match the pending request.");
    EXPECT_EQ(auth_complete(state, callback.code, callback.state, environment(browser)).error(),
              "There is no sign-in in progress.");
}

// The first callback's state no longer matches once the second begin has replaced it. That failed
// attempt also ends the second sign-in, so the repeat finds nothing pending.
TEST_F(SignInFlow, ASecondBeginReplacesTheFirst) {
    const auto first = begin_sign_in();
    begin_sign_in();
    EXPECT_EQ(auth_complete(state, first.code, first.state, environment(browser)).error(),
              "The sign-in callback did not match the pending request.");
    EXPECT_EQ(auth_complete(state, first.code, first.state, environment(browser)).error(),
              "There is no sign-in in progress.");
}

// Two spaces count as a blank code. The state is correct here, so the error is about the code, and
// the sign-in is spent even though no code was exchanged.
TEST_F(SignInFlow, ABlankCodeFailsAfterTheStateMatched) {
    const auto callback = begin_sign_in();
    EXPECT_EQ(auth_complete(state, "  ", callback.state, environment(browser)).error(),
              "The sign-in callback carried no authorization code.");
    EXPECT_EQ(auth_complete(state, callback.code, callback.state, environment(browser)).error(),
              "There is no sign-in in progress.");
}

TEST_F(SignInFlow, ACodeTheServiceRefusesGivesItsStatusCodeAndRequest) {
    const auto callback = begin_sign_in();
    const auto result = auth_complete(state, "code_unknown", callback.state, environment(browser));
    ASSERT_FALSE(result.has_value());
    // The request id differs from run to run, so it is matched as hexadecimal digits. regex_match
    // must cover the whole sentence, so extra text from the service's answer would fail the test.
    EXPECT_TRUE(std::regex_match(
        result.error(),
        std::regex(
            R"(Token exchange failed: status 400, code invalid_grant, request req_[0-9a-f]+\.)")))
        << result.error();
}

TEST_F(SignInFlow, BeginRefusesBeforeOpeningAnything) {
    struct Case {
        auth::AuthConfig config;
        std::string bundle_identifier;
        std::string error;
    };
    // The rows cover a client id of spaces, a bundle identifier without sign-in support, and an
    // allowed host made invalid by its port, 8443.
    const std::vector<Case> cases = {
        {{"   ", std::nullopt},
         "io.mirtolex.console",
         "Console authentication is not configured. Set VITE_AUTH_CLIENT_ID."},
        {kConfig, "io.mirtolex.console.qa",
         "Console authentication is unavailable for this build."},
        {{"client_test", "https://auth.mirtolex.com:8443"},
         "io.mirtolex.console",
         "VITE_AUTH_URL must be the https origin of the Mirtolex sign-in service "
         "(auth.mirtolex.com, "
         "auth-staging.mirtolex.com, auth-dev.mirtolex.com)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(auth_begin(state, c.config, environment(browser, c.bundle_identifier)).error(),
                  c.error);
    }
    // The cases share one opener, so this single check covers them all.
    EXPECT_TRUE(browser.opened.empty());
}

TEST_F(SignInFlow, AnOpenerFailureClearsThePendingSignIn) {
    FailingOpener failing;
    EXPECT_EQ(auth_begin(state, kConfig, environment(failing)).error(),
              "Could not open the sign-in page: no browser is installed");
    // A sign-in whose page never opened must not stay pending, or a later callback could still be
    // compared with it.
    EXPECT_EQ(state.take_pending(), nullptr);
}

TEST_F(SignInFlow, RefreshWithAndWithoutAnOrganisation) {
    // The tokens form a chain: the first session's token buys the plain one, and the plain one's
    // token buys the scoped one. The first token is therefore already spent when it is tried again
    // at the end.
    const auto first = signed_in();
    keep_secret(first.refresh_token.value_or(""));
    const auto plain =
        auth_refresh(kConfig, *first.refresh_token, std::nullopt, environment(browser));
    ASSERT_TRUE(plain.has_value()) << plain.error();
    // Without an organisation the claim must be absent, not present and empty.
    EXPECT_FALSE(token_claims(plain->access_token).contains("org_id"));
    keep_secret(plain->access_token);

    const auto scoped =
        auth_refresh(kConfig, *plain->refresh_token, "org_01ACME", environment(browser));
    ASSERT_TRUE(scoped.has_value()) << scoped.error();
    EXPECT_EQ(token_claims(scoped->access_token)["org_id"], "org_01ACME");
    EXPECT_EQ(scoped->issued_at, 1'767'225'600u);
    keep_secret(scoped->access_token);

    // Refresh tokens rotate: the used one is refused.
    const auto reused =
        auth_refresh(kConfig, *first.refresh_token, std::nullopt, environment(browser));
    ASSERT_FALSE(reused.has_value());
    // A prefix is compared because the request id that follows varies.
    EXPECT_TRUE(reused.error().starts_with(
        "Token refresh failed: status 400, code invalid_grant, request req_"))
        << reused.error();
}

TEST_F(SignInFlow, RefreshRefusesBeforeAnyRequest) {
    // A client id holding just a tab counts as unset, and a token of spaces counts as missing.
    EXPECT_EQ(
        auth_refresh({"\t", std::nullopt}, "token", std::nullopt, environment(browser)).error(),
        "Console authentication is not configured. Set VITE_AUTH_CLIENT_ID.");
    EXPECT_EQ(auth_refresh(kConfig, "   ", std::nullopt, environment(browser)).error(),
              "There is no refresh token to use.");
}

// For this client the optional must be empty rather than hold "", and the JSON must omit the
// refreshToken key altogether rather than write null.
TEST_F(SignInFlow, AnEmptyRefreshTokenFromTheServiceIsLeftOut) {
    const auth::AuthConfig config{"client_without_rotation", std::nullopt};
    const auto first = signed_in(config);
    EXPECT_FALSE(first.refresh_token.has_value());
    EXPECT_EQ(nlohmann::ordered_json(first).dump().find("refreshToken"), std::string::npos);
}

// The staging suffix of the bundle identifier carries over into the redirect scheme. An unknown
// identifier gives an error, not an empty optional.
TEST_F(SignInFlow, RedirectUriFollowsTheBuild) {
    EXPECT_EQ(auth_redirect_uri(environment(browser, "io.mirtolex.console.staging")).value(),
              "mirtolex-console-staging://auth/callback");
    EXPECT_EQ(auth_redirect_uri(environment(browser, "other")).error(),
              "Console authentication is unavailable for this build.");
}

}  // namespace
}  // namespace mirtolex_console::commands
