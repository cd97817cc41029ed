/*
 * Checks the pieces of the sign-in flow one at a time, without a server: configuration, redirect
 * address, state comparison, error texts, token expiry, session building, JSON forms and the
 * pending sign-in slot. Time is passed in as an argument and tokens are assembled from literal
 * payloads, so the results do not depend on the clock or the network. Error sentences are compared
 * in full, so rewording one breaks its test.
 */
#include "auth/sign_in.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/base64url.h"

namespace mirtolex_console::auth {
namespace {

const std::string kNotConfigured =
    "Console authentication is not configured. Set VITE_AUTH_CLIENT_ID.";
const std::string kBadAuthUrl =
    "VITE_AUTH_URL must be the https origin of the Mirtolex sign-in service (auth.mirtolex.com, "
    "auth-staging.mirtolex.com, auth-dev.mirtolex.com).";

// Blank includes Unicode spaces such as U+3000, not just ASCII ones. An id with blanks around it
// still counts as configured.
TEST(RequireConfig, RefusesABlankClientIdOnly) {
    EXPECT_EQ(require_config({"   ", std::nullopt}).error(), kNotConfigured);
    EXPECT_EQ(require_config({"", std::nullopt}).error(), kNotConfigured);
    EXPECT_EQ(require_config({"\t\n", "https://auth.mirtolex.com"}).error(), kNotConfigured);
    EXPECT_EQ(require_config({"\u3000\u00A0", std::nullopt}).error(), kNotConfigured);
    EXPECT_TRUE(require_config({" client_1 ", std::nullopt}).has_value());
}

struct BaseUrlCase {
    std::optional<std::string> auth_url;
    // Also empty in accepted rows that set no URL, so `accepted` is needed to tell those from
    // refusals.
    std::optional<std::string> origin;  // expected when accepted
    bool accepted;
};

void PrintTo(const BaseUrlCase& c, std::ostream* out) { *out << c.auth_url.value_or("<absent>"); }

class AuthBaseUrl : public testing::TestWithParam<BaseUrlCase> {};

TEST_P(AuthBaseUrl, AcceptsOnlyThePermittedOrigins) {
    const auto& c = GetParam();
    const auto result = auth_base_url({"client", c.auth_url});
    if (c.accepted) {
        ASSERT_TRUE(result.has_value()) << result.error();
        // The result wraps an optional: success with an empty optional means no URL was set, which
        // differs from an error.
        EXPECT_EQ(*result, c.origin);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kBadAuthUrl);
    }
}

// The URL is normalised before it is compared, so capitals, outer blanks, a lone slash and port
// 443 all reduce to the permitted origin. Anything beyond the origin is refused, even the empty
// fragment in "/#". The row with a permitted name as the beginning of a longer host rules out a
// prefix comparison. Without a name generator gtest numbers the rows, so inserting one renames
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Origins, AuthBaseUrl,
    testing::Values(
        BaseUrlCase{std::nullopt, std::nullopt, true}, BaseUrlCase{"  ", std::nullopt, true},
        BaseUrlCase{"https://auth.mirtolex.com", "https://auth.mirtolex.com", true},
        BaseUrlCase{" https://auth.mirtolex.com/ ", "https://auth.mirtolex.com", true},
        BaseUrlCase{"HTTPS://AUTH-STAGING.MIRTOLEX.COM", "https://auth-staging.mirtolex.com", true},
        BaseUrlCase{"https://auth-dev.mirtolex.com:443/", "https://auth-dev.mirtolex.com", true},
        BaseUrlCase{"https://auth.mirtolex.com/path", std::nullopt, false},
        BaseUrlCase{"https://auth.mirtolex.com:8443", std::nullopt, false},
        BaseUrlCase{"https://auth.mirtolex.com/?x=1", std::nullopt, false},
        BaseUrlCase{"https://auth.mirtolex.com/#", std::nullopt, false},
        BaseUrlCase{"http://auth.mirtolex.com", std::nullopt, false},
        BaseUrlCase{"https://user@auth.mirtolex.com", std::nullopt, false},
        BaseUrlCase{"https://auth.mirtolex.com.evil.example", std::nullopt, false},
        BaseUrlCase{"https://evil.example", std::nullopt, false},
        BaseUrlCase{"auth.mirtolex.com", std::nullopt, false}));

TEST(RedirectUri, FollowsTheBundleIdentifier) {
    EXPECT_EQ(redirect_uri("io.mirtolex.console").value(), "mirtolex-console://auth/callback");
    EXPECT_EQ(redirect_uri("io.mirtolex.console.staging").value(),
              "mirtolex-console-staging://auth/callback");
    EXPECT_EQ(redirect_uri("io.mirtolex.console.dev").value(),
              "mirtolex-console-dev://auth/callback");
    // An identifier that merely starts like a known one gets an error, not the production address.
    EXPECT_EQ(redirect_uri("io.mirtolex.console.test").error(),
              "Console authentication is unavailable for this build.");
}

TEST(StatesMatch, ComparesWholeTexts) {
    EXPECT_TRUE(states_match("abc123", "abc123"));
    // The rows differ in the last character, then by one character too few and one too many, so
    // neither a prefix match nor a comparison of lengths alone would pass.
    EXPECT_FALSE(states_match("abc123", "abc124"));
    EXPECT_FALSE(states_match("abc123", "abc12"));
    EXPECT_FALSE(states_match("abc123", "abc1234"));
    EXPECT_FALSE(states_match("abc", ""));
}

TEST(Describe, NamesStatusCodeAndRequestWhenKnown) {
    EXPECT_EQ(describe("Token exchange failed", {IdentityApiError{400, "invalid_grant", "req_9"}}),
              "Token exchange failed: status 400, code invalid_grant, request req_9.");
    EXPECT_EQ(describe("Token refresh failed", {IdentityApiError{500, std::nullopt, std::nullopt}}),
              "Token refresh failed: status 500.");
    EXPECT_EQ(describe("Token refresh failed", {IdentityApiError{401, std::nullopt, "req_1"}}),
              "Token refresh failed: status 401, request req_1.");
    // A plain text is appended as it stands, without the full stop that closes the status form.
    EXPECT_EQ(describe("Token exchange failed", {std::string("timeout: operation timed out")}),
              "Token exchange failed: timeout: operation timed out");
}

// Builds a three-part token in which only the middle part varies. The outer parts are the same for
// any payload, so differences in the expiry read below come from the payload alone.
std::string token_with_payload(const std::string& payload) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    return "eyJhbGciOiJSUzI1NiJ9." + base64url::encode({bytes, payload.size()}) + ".c2lnbmF0dXJl";
}

TEST(AccessTokenExpiry, ReadsANumericExpOnly) {
    EXPECT_EQ(access_token_expiry(token_with_payload(R"({"sub":"u","exp":1767225600})")),
              1767225600u);
    // Zero is a real expiry and must stay distinct from having none.
    EXPECT_EQ(access_token_expiry(token_with_payload(R"({"exp":0})")), 0u);
    // Each of these yields no expiry instead of an error: numbers as text, negative or fractional
    // values, payloads that are not objects, and broken tokens. The last four are written out by
    // hand because token_with_payload cannot produce a wrong number of parts or bad encoding.
    const std::vector<std::string> without = {
        "opaque-token-without-dots",
        token_with_payload(R"({"exp":"1767225600"})"),
        token_with_payload(R"({"exp":-5})"),
        token_with_payload(R"({"exp":17.5})"),
        token_with_payload(R"({"sub":"u"})"),
        token_with_payload(R"([1767225600])"),
        token_with_payload("not json"),
        "a.eyJleHAiOjF9=.c",   // padded payload
        "a.eyJleHAiOjF9",      // two parts
        "a.eyJleHAiOjF9.c.d",  // four parts
        "a.eyJ*eHAiOjF9.c",    // outside the alphabet
    };
    for (const auto& token : without) EXPECT_EQ(access_token_expiry(token), std::nullopt) << token;
}

TEST(IntoSession, TakesTheTokensAndTheClock) {
    const auto token = token_with_payload(R"({"exp":2000})");
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1000));
    // issued_at comes from the clock argument (1000) and the expiry from the token's exp (2000).
    EXPECT_EQ(into_session({token, "refresh_1"}, at),
              (StoredAuthSession{token, "refresh_1", 1000, 2000}));
    // An empty refresh token is stored as absent, and a token that cannot be read still gives a
    // session, only without an expiry.
    EXPECT_EQ(into_session({"opaque", ""}, at),
              (StoredAuthSession{"opaque", std::nullopt, 1000, std::nullopt}));
    // A time before 1970 is clamped to 0; converting -50 to an unsigned number would wrap to a
    // huge one.
    const auto before_1970 = std::chrono::system_clock::time_point(std::chrono::seconds(-50));
    EXPECT_EQ(into_session({"opaque", ""}, before_1970).issued_at, 0u);
}

TEST(StoredAuthSessionJson, KeepsTheMemberOrderAndOmitsAbsentOnes) {
    // ordered_json is needed to see the member order, because plain nlohmann::json sorts its keys
    // and would put expiresAt second.
    EXPECT_EQ(nlohmann::ordered_json(StoredAuthSession{"a", "r", 10, 20}).dump(),
              R"({"accessToken":"a","refreshToken":"r","issuedAt":10,"expiresAt":20})");
    EXPECT_EQ(nlohmann::ordered_json(StoredAuthSession{"a", std::nullopt, 10, std::nullopt}).dump(),
              R"({"accessToken":"a","issuedAt":10})");
}

// Unknown members such as "x" are ignored, and a null URL reads as absent. The array form takes
// the id first and needs its second element even when that is null, which is why ["c"] is among
// the failing texts.
TEST(AuthConfigJson, ReadsTheObjectAndTheTwoElementForm) {
    const auto object =
        nlohmann::json::parse(R"({"clientId":"c1","authUrl":"https://a","x":1})").get<AuthConfig>();
    EXPECT_EQ(object.client_id, "c1");
    EXPECT_EQ(object.auth_url, "https://a");
    const auto no_url =
        nlohmann::json::parse(R"({"clientId":"c1","authUrl":null})").get<AuthConfig>();
    EXPECT_EQ(no_url.auth_url, std::nullopt);
    const auto array = nlohmann::json::parse(R"(["c2",null])").get<AuthConfig>();
    EXPECT_EQ(array.client_id, "c2");
    EXPECT_EQ(array.auth_url, std::nullopt);
    for (const auto* text :
         {R"({"authUrl":"https://a"})", R"({"clientId":5})", R"(["c"])", R"("c")"})
        EXPECT_THROW((void)nlohmann::json::parse(text).get<AuthConfig>(), nlohmann::json::exception)
            << text;
}

// Setting a second sign-in replaces the first, so s1 is gone and s2 is what comes out. Taking
// hands ownership to the caller and empties the slot, so the same pending sign-in cannot be taken
// twice.
TEST(AuthState, HoldsAtMostOnePendingSignIn) {
    AuthState state;
    EXPECT_EQ(state.take_pending(), nullptr);
    state.set_pending(std::make_unique<PendingAuth>("s1", "v1", "c", std::nullopt));
    state.set_pending(std::make_unique<PendingAuth>("s2", "v2", "c", "https://auth.mirtolex.com"));
    auto taken = state.take_pending();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->state, "s2");
    EXPECT_EQ(taken->origin, "https://auth.mirtolex.com");
    EXPECT_EQ(state.take_pending(), nullptr);
    state.set_pending(std::make_unique<PendingAuth>("s3", "v3", "c", std::nullopt));
    state.clear();
    EXPECT_EQ(state.take_pending(), nullptr);
}

}  // namespace
}  // namespace mirtolex_console::auth
