/*
 * Runs the browser sign-in and the token refresh as commands that return a value or a sentence for
 * the user. Sign-in takes two calls joined by the shared AuthState: auth_begin stores a pending
 * request and opens the page, and auth_complete uses that request to check the callback and redeem
 * its code. auth_refresh needs no pending request and works from the configuration and a refresh
 * token. The client factory, browser opener and clock come in through SignInEnvironment, so
 * callers can replace them.
 */
#include "commands/auth/auth_commands.h"

#include "auth/sign_in.h"
#include "auth/white_space.h"
#include "config/flavour.h"
#include "logger/logger.h"

namespace mirtolex_console::commands {
namespace {

constexpr std::string_view kLogTarget = "mirtolex_console::commands::auth";

// Every refusal is logged by its sentence, which never carries a token, code or state.
template <typename T>
std::expected<T, std::string> refuse(std::string_view command, std::string sentence) {
    // Logged before the return, because the sentence is moved into the result there.
    logger::warn(kLogTarget, std::string(command) + " failed: " + sentence);
    return std::unexpected(std::move(sentence));
}

}  // namespace

const SignInEnvironment& production_sign_in_environment() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The clock is a function, so each use reads the current time.
    static const SignInEnvironment environment{
        std::string(config::flavour().bundle_identifier),
        [](const std::string& client_id, const std::optional<std::string>& origin) {
            return auth::hardened_public_client(client_id, origin);
        },
        &platform::system_url_opener(),
        [] { return std::chrono::system_clock::now(); },
    };
    return environment;
}

std::expected<std::nullptr_t, std::string> auth_begin(auth::AuthState& state,
                                                      const auth::AuthConfig& config,
                                                      const SignInEnvironment& environment) {
    using Result = std::nullptr_t;
    // The checks down to auth::begin leave the state alone, so a failure there does not disturb a
    // request that is already pending.
    if (auto configured = auth::require_config(config); !configured)
        return refuse<Result>("auth_begin", configured.error());
    const auto redirect = auth::redirect_uri(environment.bundle_identifier);
    if (!redirect) return refuse<Result>("auth_begin", redirect.error());
    const auto origin = auth::auth_base_url(config);
    if (!origin) return refuse<Result>("auth_begin", origin.error());
    const auto client = environment.make_client(config.client_id, *origin);
    if (!client) return refuse<Result>("auth_begin", client.error());
    auto started = auth::begin(*client, *redirect);
    if (!started) return refuse<Result>("auth_begin", started.error());

    auto& [authorization_url, pending] = *started;
    // Stored before the browser opens, because the callback can arrive as soon as the page is
    // shown and needs this request to be matched.
    state.set_pending(std::move(pending));
    if (auto opened = environment.opener->open(authorization_url); !opened) {
        // Without a page no callback is expected, so the request just stored must not stay behind.
        state.clear();
        return refuse<Result>("auth_begin", "Could not open the sign-in page: " + opened.error());
    }
    logger::info(kLogTarget, "sign-in page opened in the browser");
    return nullptr;
}

std::expected<auth::StoredAuthSession, std::string> auth_complete(
    auth::AuthState& state, const std::string& code, const std::string& callback_state,
    const SignInEnvironment& environment) {
    using Result = auth::StoredAuthSession;
    const auto pending = state.take_pending();
    if (!pending) return refuse<Result>("auth_complete", "There is no sign-in in progress.");
    // Uses the client id and origin saved at the start, not the current configuration, so the code
    // is redeemed where it was requested.
    const auto client = environment.make_client(pending->client_id, pending->origin);
    if (!client) return refuse<Result>("auth_complete", client.error());
    // The state is compared before the code is looked at or sent, so a callback that belongs to
    // another request never starts an exchange.
    if (!auth::states_match(pending->state, callback_state))
        return refuse<Result>("auth_complete",
                              "The sign-in callback did not match the pending request.");
    // Trimming only decides whether the code is blank; the exchange receives it as it came.
    if (auth::trim_white_space(code).empty())
        return refuse<Result>("auth_complete",
                              "The sign-in callback carried no authorization code.");
    // The verifier must be the one made with this authorization request, or the server will reject
    // the code.
    const auto response = client->authenticate_with_code(code, pending->code_verifier);
    if (!response)
        return refuse<Result>("auth_complete",
                              auth::describe("Token exchange failed", response.error()));
    logger::info(kLogTarget, "sign-in completed");
    // The clock is read after the exchange has answered, so the time spent waiting is already
    // included.
    return auth::into_session(*response, environment.now());
}

std::expected<auth::StoredAuthSession, std::string> auth_refresh(
    const auth::AuthConfig& config, const std::string& refresh_token,
    const std::optional<std::string>& organization_id, const SignInEnvironment& environment) {
    using Result = auth::StoredAuthSession;
    if (auto configured = auth::require_config(config); !configured)
        return refuse<Result>("auth_refresh", configured.error());
    const auto origin = auth::auth_base_url(config);
    if (!origin) return refuse<Result>("auth_refresh", origin.error());
    const auto client = environment.make_client(config.client_id, *origin);
    if (!client) return refuse<Result>("auth_refresh", client.error());
    // Checked after the configuration and the client, so their errors win when the token is blank
    // as well. Nothing is sent for a blank token.
    if (auth::trim_white_space(refresh_token).empty())
        return refuse<Result>("auth_refresh", "There is no refresh token to use.");
    const auto response = client->authenticate_with_refresh_token(refresh_token, organization_id);
    if (!response)
        return refuse<Result>("auth_refresh",
                              auth::describe("Token refresh failed", response.error()));
    return auth::into_session(*response, environment.now());
}

// On success the optional always holds a value; failure travels in the error instead.
std::expected<std::optional<std::string>, std::string> auth_redirect_uri(
    const SignInEnvironment& environment) {
    auto uri = auth::redirect_uri(environment.bundle_identifier);
    if (!uri) return std::unexpected(uri.error());
    return std::optional(std::move(*uri));
}

}  // namespace mirtolex_console::commands
