#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "auth/auth_config.h"
#include "auth/auth_state.h"
#include "auth/identity_client.h"
#include "auth/stored_auth_session.h"
#include "platform/url_opener.h"

namespace mirtolex_console::commands {

// What the sign-in commands reach outside themselves; tests pass their own.
struct SignInEnvironment {
    std::string bundle_identifier;
    std::function<std::expected<auth::IdentityClient, std::string>(
        const std::string& client_id, const std::optional<std::string>& origin)>
        make_client;
    platform::UrlOpener* opener;
    std::function<std::chrono::system_clock::time_point()> now;
};

// This build's bundle identifier, the hardened client, the system URL opener and clock.
const SignInEnvironment& production_sign_in_environment();

// Task: opens the hosted sign-in page with a PKCE request and keeps it as the pending sign-in.
std::expected<std::nullptr_t, std::string> auth_begin(
    auth::AuthState& state, const auth::AuthConfig& config,
    const SignInEnvironment& environment = production_sign_in_environment());

// Task: finishes the pending sign-in with the callback's code; always consumes it. The session
// serialises to JSON through nlohmann::ordered_json (the member order is part of its format).
std::expected<auth::StoredAuthSession, std::string> auth_complete(
    auth::AuthState& state, const std::string& code, const std::string& callback_state,
    const SignInEnvironment& environment = production_sign_in_environment());

// Task: trades a refresh token (optionally for an organisation) for a new session.
std::expected<auth::StoredAuthSession, std::string> auth_refresh(
    const auth::AuthConfig& config, const std::string& refresh_token,
    const std::optional<std::string>& organization_id,
    const SignInEnvironment& environment = production_sign_in_environment());

// Synchronous: the redirect URI registered for this build.
std::expected<std::optional<std::string>, std::string> auth_redirect_uri(
    const SignInEnvironment& environment = production_sign_in_environment());

}  // namespace mirtolex_console::commands
