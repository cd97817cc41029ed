/*
 * Prepares a PKCE sign-in and turns its result into a session to store. One part vets the
 * configuration: the client id must be present, and an origin, if given, must name a permitted
 * host. Both then go into an identity client over a size-capped transport, from which begin gets
 * the URL to open and the pending values that belong to it. Setup failures come back as error
 * strings in std::expected.
 */
#include "auth/sign_in.h"

#include <openssl/crypto.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "auth/base64url.h"
#include "auth/url.h"
#include "auth/white_space.h"

namespace mirtolex_console::auth {
namespace {

struct RedirectScheme {
    std::string_view bundle_identifier;
    std::string_view scheme;
};

constexpr std::array<RedirectScheme, 3> kRedirectSchemes = {{
    {"io.mirtolex.console", "mirtolex-console"},
    {"io.mirtolex.console.staging", "mirtolex-console-staging"},
    {"io.mirtolex.console.dev", "mirtolex-console-dev"},
}};

constexpr std::string_view kRedirectHost = "auth";
constexpr std::string_view kRedirectPath = "/callback";

std::string joined(const SignInHosts& hosts) {
    std::string out;
    for (auto host : hosts.permitted) out += (out.empty() ? "" : ", ") + std::string(host);
    return out;
}

}  // namespace

const SignInHosts& deployment_sign_in_hosts() {
    static const SignInHosts hosts{
        {MZX_AUTH_HOST_PRODUCTION, MZX_AUTH_HOST_STAGING, MZX_AUTH_HOST_DEVELOPMENT},
        MZX_IDENTITY_DEFAULT_ORIGIN};
    return hosts;
}

std::expected<void, std::string> require_config(const AuthConfig& config) {
    // Trimming serves only this test: a client id of blanks counts as missing, and the value in
    // config is left as it is.
    if (trim_white_space(config.client_id).empty())
        return std::unexpected(
            "Console authentication is not configured. Set VITE_AUTH_CLIENT_ID.");
    return {};
}

std::expected<std::optional<std::string>, std::string> auth_base_url(const AuthConfig& config,
                                                                     const SignInHosts& hosts) {
    // Unset and blank both succeed with nullopt, which is distinct from the error for a value that
    // is refused.
    if (!config.auth_url) return std::nullopt;
    const auto text = trim_white_space(*config.auth_url);
    if (text.empty()) return std::nullopt;
    const auto refused = [&] {
        return std::unexpected(
            "VITE_AUTH_URL must be the https origin of the Mirtolex sign-in "
            "service (" +
            joined(hosts) + ").");
    };
    const auto url = Url::parse(text);
    // The value must be a bare origin. The parser has already dropped port 443 and turned an
    // absent path into "/", so both spellings pass, while credentials, another port, a longer path
    // or an IP address is refused.
    if (!url || url->scheme() != "https" || !url->username().empty() || !url->password().empty() ||
        url->port() || url->path() != "/" || url->query() || url->fragment() ||
        url->host_kind() != HostKind::Domain)
        return refused();
    // The result is rebuilt from the parsed host, so capitals and a final slash in the setting
    // vanish. The comparison is exact, so permitted hosts have to be written in the parser's
    // lower-case ASCII form.
    for (auto host : hosts.permitted)
        if (*url->host() == host) return "https://" + *url->host();
    return refused();
}

std::expected<std::string, std::string> redirect_uri(std::string_view bundle_identifier) {
    for (const auto& entry : kRedirectSchemes)
        if (entry.bundle_identifier == bundle_identifier)
            return std::string(entry.scheme) + "://" + std::string(kRedirectHost) +
                   std::string(kRedirectPath);
    return std::unexpected("Console authentication is unavailable for this build.");
}

std::expected<IdentityClient, std::string> public_client(const std::string& client_id,
                                                         const std::optional<std::string>& origin,
                                                         HardenedTransport transport,
                                                         const SignInHosts& hosts) {
    auto client = IdentityClient::build(origin, std::string(hosts.default_origin), client_id,
                                        std::move(transport));
    if (!client) return std::unexpected("Failed to build the WorkOS client: " + client.error());
    return client;
}

std::expected<IdentityClient, std::string> hardened_public_client(
    const std::string& client_id, const std::optional<std::string>& origin) {
    auto transport = HardenedTransport::with_cap(kIdentityResponseCap);
    if (!transport) return std::unexpected(transport.error());
    return public_client(client_id, origin, std::move(*transport));
}

std::expected<std::pair<std::string, std::unique_ptr<PendingAuth>>, std::string> begin(
    const IdentityClient& client, const std::string& redirect_uri) {
    auto authorization = client.pkce_authorization_url(redirect_uri, "authkit");
    if (!authorization) {
        const auto* text = std::get_if<std::string>(&authorization.error().detail);
        return std::unexpected("Failed to build the sign-in URL: " +
                               (text ? *text : "unknown error"));
    }
    // The verifier belongs to this one attempt and is needed again when the code is exchanged, so
    // it is kept with the state, client id and origin it goes with. A nullopt origin stands for
    // the client's default.
    auto pending = std::make_unique<PendingAuth>(
        std::move(authorization->state), std::move(authorization->code_verifier),
        client.client_id(),
        client.uses_default_origin() ? std::nullopt : std::optional(client.base_url()));
    return std::pair{std::move(authorization->url), std::move(pending)};
}

bool states_match(std::string_view pending, std::string_view received) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes have to agree
    // first. Unlike ==, its running time does not depend on where the bytes differ.
    if (pending.size() != received.size()) return false;
    return CRYPTO_memcmp(pending.data(), received.data(), pending.size()) == 0;
}

std::string describe(std::string_view context, const IdentityError& error) {
    // An API error is reduced to its status, code and request id, as in "context: status 400, code
    // x."; otherwise the error's own text is used.
    if (const auto* api = std::get_if<IdentityApiError>(&error.detail)) {
        std::string details = "status " + std::to_string(api->status);
        if (api->code) details += ", code " + *api->code;
        if (api->request_id) details += ", request " + *api->request_id;
        return std::string(context) + ": " + details + ".";
    }
    return std::string(context) + ": " + std::get<std::string>(error.detail);
}

StoredAuthSession into_session(const AuthenticationResponse& response,
                               std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    // An empty refresh token becomes nullopt, so the stored JSON has no such key. A clock set
    // before the epoch is stored as 0 instead of wrapping to a huge unsigned number.
    return StoredAuthSession{
        response.access_token,
        response.refresh_token.empty() ? std::nullopt : std::optional(response.refresh_token),
        seconds.count() < 0 ? 0 : static_cast<std::uint64_t>(seconds.count()),
        access_token_expiry(response.access_token),
    };
}

std::optional<std::uint64_t> access_token_expiry(std::string_view access_token) {
    // A signed token has three parts, so exactly two dots are required. The expiry sits in the
    // middle part; the signature is not read, so the result is the token's own claim.
    const auto first = access_token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = access_token.find('.', first + 1);
    if (second == std::string_view::npos ||
        access_token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    const auto payload = base64url::decode(access_token.substr(first + 1, second - first - 1));
    if (!payload) return std::nullopt;
    // With exceptions switched off, malformed JSON yields a discarded value, which fails is_object
    // just as an array does.
    const auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object()) return std::nullopt;
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number_unsigned()) return std::nullopt;
    return exp->get<std::uint64_t>();
}

}  // namespace mirtolex_console::auth
