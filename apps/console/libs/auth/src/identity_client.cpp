/*
 * Builds the PKCE authorisation URL and exchanges a code or a refresh token for tokens. A sign-in
 * starts with pkce_authorization_url, whose caller keeps the returned state and verifier; the
 * verifier goes to authenticate_with_code once the code has come back. Both exchanges only compose
 * a JSON body and share authenticate, which posts it and sorts the outcome. An error status
 * becomes an IdentityApiError, while transport and decoding failures become plain text.
 */
#include "auth/identity_client.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>

#include "auth/base64url.h"
#include "auth/url.h"

namespace mirtolex_console::auth {
namespace {

constexpr std::string_view kAuthorizePath = "/user_management/authorize";
constexpr std::string_view kAuthenticatePath = "/user_management/authenticate";

// 32 random bytes encode to 43 characters (256 bits at six per character), the shortest length
// PKCE permits for a verifier. RAND_bytes reports success only with 1, and on anything else the
// buffer must not be used.
std::optional<std::string> random_token() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return base64url::encode({bytes.data(), bytes.size()});
}

// Hashes the verifier's text as it will later be sent, not the 32 bytes behind it; otherwise the
// service could not reproduce the challenge.
std::string s256_challenge(const std::string& verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url::encode({digest.data(), digest.size()});
}

// Form encoding of a query value: unreserved characters stay, a space is "+".
std::string form_encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up are valid arguments for isalnum and give table indexes
    // from 0 to 15. A ':' (0x3A) becomes "%3A".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Header names are compared without regard to case, and the first match wins.
std::optional<std::string> header_value(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(key[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return value;
    }
    return std::nullopt;
}

// Absent and non-text members give nothing. A discarded parse result is not an object either, so
// authenticate can call this before it knows whether the body was JSON.
std::optional<std::string> text_member(const nlohmann::json& body, const char* name) {
    if (!body.is_object()) return std::nullopt;
    const auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::expected<IdentityClient, std::string> IdentityClient::build(
    std::optional<std::string> base_url, std::string default_origin, std::string client_id,
    HardenedTransport transport) {
    const bool uses_default = !base_url.has_value();
    std::string origin = uses_default ? std::move(default_origin) : std::move(*base_url);
    const auto parsed = Url::parse(origin);
    if (!parsed || !parsed->host() || (parsed->scheme() != "https" && parsed->scheme() != "http"))
        return std::unexpected("the base URL is not an http(s) URL: " + origin);
    while (origin.ends_with('/')) origin.pop_back();
    return IdentityClient(std::move(origin), uses_default, std::move(client_id),
                          std::move(transport));
}

std::expected<PkceAuthorization, IdentityError> IdentityClient::pkce_authorization_url(
    const std::string& redirect_uri, const std::string& provider) const {
    auto verifier = random_token();
    auto state = random_token();
    // Without both values there is no URL: the state ties the callback to this sign-in and the
    // verifier ties the code to it.
    if (!verifier || !state) return std::unexpected(IdentityError{"no random bytes available"});
    // Sorted by name, as the service's own SDKs write them.
    const std::map<std::string_view, std::string> query = {
        {"client_id", client_id_},
        {"code_challenge", s256_challenge(*verifier)},
        {"code_challenge_method", "S256"},
        {"provider", provider},
        {"redirect_uri", redirect_uri},
        {"response_type", "code"},
        {"state", *state},
    };
    std::string url = base_url_ + std::string(kAuthorizePath);
    char separator = '?';
    // Only the values are encoded, since the names above are plain letters and underscores.
    for (const auto& [name, value] : query) {
        url += separator;
        url += std::string(name) + "=" + form_encode(value);
        separator = '&';
    }
    // The verifier is returned beside the URL and not inside it; only its hash travels through the
    // browser.
    return PkceAuthorization{std::move(url), std::move(*state), std::move(*verifier)};
}

// The verifier stands in for a client secret: the service hashes it and compares the result with
// the challenge from the authorisation URL.
std::expected<AuthenticationResponse, IdentityError> IdentityClient::authenticate_with_code(
    const std::string& code, const std::string& code_verifier) const {
    return authenticate(nlohmann::json{{"client_id", client_id_},
                                       {"code", code},
                                       {"code_verifier", code_verifier},
                                       {"grant_type", "authorization_code"}}
                            .dump());
}

std::expected<AuthenticationResponse, IdentityError>
IdentityClient::authenticate_with_refresh_token(
    const std::string& refresh_token, const std::optional<std::string>& organization_id) const {
    nlohmann::json body = {{"client_id", client_id_},
                           {"grant_type", "refresh_token"},
                           {"refresh_token", refresh_token}};
    // Left out entirely when absent, rather than sent as null.
    if (organization_id) body["organization_id"] = *organization_id;
    return authenticate(body.dump());
}

std::expected<AuthenticationResponse, IdentityError> IdentityClient::authenticate(
    std::string body) const {
    const HttpRequest request{"POST",
                              base_url_ + std::string(kAuthenticatePath),
                              {{"Content-Type", "application/json"},
                               {"Accept", "application/json"},
                               {"User-Agent", "mirtolex-console"}},
                              std::move(body)};
    const auto response = transport_.execute(request);
    if (!response) return std::unexpected(IdentityError{response.error().display()});

    // Never quote the body in an error: it may carry tokens.
    const auto parsed = nlohmann::json::parse(response->body, nullptr, false);
    // Judged before the JSON check, so a 502 with an HTML page is reported with its status and no
    // code instead of as a decoding error. An unfollowed redirect such as 302 also ends here.
    if (response->status < 200 || response->status >= 300) {
        IdentityApiError error{response->status, std::nullopt,
                               header_value(response->headers, "x-request-id")};
        error.code = text_member(parsed, "code");
        // OAuth style answers name the reason "error": {"error": "invalid_grant"} gives the code
        // invalid_grant.
        if (!error.code) error.code = text_member(parsed, "error");
        return std::unexpected(IdentityError{error});
    }
    if (parsed.is_discarded())
        return std::unexpected(IdentityError{"error decoding response body: not JSON"});
    auto access_token = text_member(parsed, "access_token");
    if (!access_token)
        return std::unexpected(IdentityError{"error decoding response body: no access_token"});
    // A missing refresh token is no failure, unlike a missing access token; it is passed on as an
    // empty string.
    return AuthenticationResponse{std::move(*access_token),
                                  text_member(parsed, "refresh_token").value_or("")};
}

}  // namespace mirtolex_console::auth
