#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/auth_config.h"
#include "auth/auth_state.h"
#include "auth/identity_client.h"
#include "auth/stored_auth_session.h"

namespace mirtolex_console::auth {

inline constexpr std::size_t kIdentityResponseCap = 65'536;

// The deployment's three permitted sign-in hosts (production, staging, development) and the
// identity client's default origin.
struct SignInHosts {
    std::array<std::string_view, 3> permitted;
    std::string_view default_origin;
};
const SignInHosts& deployment_sign_in_hosts();

// Fails with the not-configured sentence when the client id is blank.
std::expected<void, std::string> require_config(const AuthConfig& config);

// The https origin to build the client with; nothing when the client's default origin is used.
std::expected<std::optional<std::string>, std::string> auth_base_url(
    const AuthConfig& config, const SignInHosts& hosts = deployment_sign_in_hosts());

// "{scheme}://auth/callback" for the three known bundle identifiers.
std::expected<std::string, std::string> redirect_uri(std::string_view bundle_identifier);

// The client over a given transport; errors as "Failed to build the WorkOS client: {}".
std::expected<IdentityClient, std::string> public_client(
    const std::string& client_id, const std::optional<std::string>& origin,
    HardenedTransport transport, const SignInHosts& hosts = deployment_sign_in_hosts());

// The client over the hardened transport with the 64 KiB cap.
std::expected<IdentityClient, std::string> hardened_public_client(
    const std::string& client_id, const std::optional<std::string>& origin);

// The authorisation URL to open and the pending sign-in that belongs to it.
std::expected<std::pair<std::string, std::unique_ptr<PendingAuth>>, std::string> begin(
    const IdentityClient& client, const std::string& redirect_uri);

// Byte comparison in constant time; different lengths are unequal at once.
bool states_match(std::string_view pending, std::string_view received);

// One sentence for a failed exchange, led by `context`.
std::string describe(std::string_view context, const IdentityError& error);

// The session made from an exchange's answer at `now`.
StoredAuthSession into_session(const AuthenticationResponse& response,
                               std::chrono::system_clock::time_point now);

// The access token's `exp` claim, read without checking anything else of the token.
std::optional<std::uint64_t> access_token_expiry(std::string_view access_token);

}  // namespace mirtolex_console::auth
