// The shipped shell never reads these variables; the programs that link this are never shipped.
#include "identity_stand_in.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "auth/auth_state.h"
#include "auth/hardened_transport.h"
#include "auth/sign_in.h"
#include "config/flavour.h"
#include "dispatch/command_adapter.h"
#include "platform/url_opener.h"

namespace mirtolex_console::dispatch {
namespace {

// Folds unset into empty, so one empty() test covers both.
std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::expected<auth::HardenedTransport, std::string> stand_in_transport() {
    const std::string port = environment_value("MZX_TEST_IDENTITY_PORT");
    std::ifstream ca_file(environment_value("MZX_TEST_IDENTITY_CA"));
    std::stringstream ca;
    ca << ca_file.rdbuf();
    // Stops here when either part is absent, so the sign-in commands report an error and never
    // reach the real identity hosts through this environment.
    if (port.empty() || ca.str().empty())
        return std::unexpected("The identity stand-in is not set up.");
    std::vector<std::string> routes;
    // Only port 443 of these three hosts is rerouted; a further identity host would need its own
    // entry here.
    for (const auto* host : {"api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"})
        routes.push_back(std::string(host) + ":443:127.0.0.1:" + port);
    return auth::HardenedTransport::for_tests(auth::kIdentityResponseCap, {ca.str(), routes});
}

}  // namespace

const commands::SignInEnvironment& identity_stand_in_environment() {
    // Built once and returned by reference to every command. The values are positional, so their
    // order has to follow the fields of SignInEnvironment.
    static const commands::SignInEnvironment environment{
        std::string(config::flavour().bundle_identifier),
        [](const std::string& client_id, const std::optional<std::string>& origin)
            -> std::expected<auth::IdentityClient, std::string> {
            // Runs per client, so a failed setup is returned by the command that needed it, and a
            // later call reads the variables and the CA file again.
            auto transport = stand_in_transport();
            if (!transport) return std::unexpected(transport.error());
            return auth::public_client(client_id, origin, std::move(*transport));
        },
        &platform::system_url_opener(),
        [] { return std::chrono::system_clock::now(); },
    };
    return environment;
}

// True with both variables set, even if the CA file cannot be read; that shows up only when a
// client is made.
bool identity_stand_in_named() {
    return !environment_value("MZX_TEST_IDENTITY_PORT").empty() &&
           !environment_value("MZX_TEST_IDENTITY_CA").empty();
}

std::vector<CommandRow> identity_stand_in_sign_in_rows() {
    return {
        {"auth_begin", RunMode::Task,
         adapter_for(
             [](auth::AuthState& state, const auth::AuthConfig& config) {
                 // auth_begin and auth_complete work on the same managed AuthState, while
                 // auth_refresh takes none and depends only on its arguments.
                 return commands::auth_begin(state, config, identity_stand_in_environment());
             },
             managed<auth::AuthState>(), required<auth::AuthConfig>("config"))},
        {"auth_refresh", RunMode::Task,
         adapter_for(
             [](const auth::AuthConfig& config, const std::string& refresh_token,
                const std::optional<std::string>& organization_id) {
                 return commands::auth_refresh(config, refresh_token, organization_id,
                                               identity_stand_in_environment());
             },
             required<auth::AuthConfig>("config"), required<std::string>("refreshToken"),
             optional<std::string>("organizationId"))},
        {"auth_complete", RunMode::Task,
         adapter_for(
             [](auth::AuthState& state, const std::string& code,
                const std::string& callback_state) {
                 return commands::auth_complete(state, code, callback_state,
                                                identity_stand_in_environment());
             },
             managed<auth::AuthState>(), required<std::string>("code"),
             required<std::string>("callbackState"))},
    };
}

// Swaps rows in place by name, so the table keeps its order and length, and rows with other names
// pass through untouched.
std::vector<CommandRow> with_identity_stand_in(std::vector<CommandRow> rows) {
    for (CommandRow& replacement : identity_stand_in_sign_in_rows()) {
        auto row = std::ranges::find(rows, replacement.name, &CommandRow::name);
        // A replacement whose name is not in the table is dropped, not appended, so this cannot
        // add a command the given rows lack.
        if (row != rows.end()) *row = std::move(replacement);
    }
    return rows;
}

}  // namespace mirtolex_console::dispatch
