// The command table of a test-only shell for the end-to-end sign-in loop: the real sign-in and
// secret commands, with the identity service's hosts routed to the stand-in on 127.0.0.1 and its
// test CA trusted. The shipped shell never reads these variables; this program is never shipped.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "auth/auth_state.h"
#include "auth/hardened_transport.h"
#include "auth/sign_in.h"
#include "commands/auth/auth_commands.h"
#include "commands/secrets/secret_commands.h"
#include "dispatch/command_adapter.h"
#include "dispatch/command_table.h"
#include "platform/url_opener.h"

namespace mirtolex_console::dispatch {
namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::expected<auth::HardenedTransport, std::string> stand_in_transport() {
    const std::string port = environment_value("MZX_TEST_IDENTITY_PORT");
    std::ifstream ca_file(environment_value("MZX_TEST_IDENTITY_CA"));
    std::stringstream ca;
    ca << ca_file.rdbuf();
    if (port.empty() || ca.str().empty())
        return std::unexpected("The identity stand-in is not set up.");
    std::vector<std::string> routes;
    for (const auto* host : {"api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"})
        routes.push_back(std::string(host) + ":443:127.0.0.1:" + port);
    return auth::HardenedTransport::for_tests(auth::kIdentityResponseCap, {ca.str(), routes});
}

const commands::SignInEnvironment& stand_in_environment() {
    static const commands::SignInEnvironment environment{
        MZX_BUNDLE_IDENTIFIER,
        [](const std::string& client_id, const std::optional<std::string>& origin)
            -> std::expected<auth::IdentityClient, std::string> {
            auto transport = stand_in_transport();
            if (!transport) return std::unexpected(transport.error());
            return auth::public_client(client_id, origin, std::move(*transport));
        },
        &platform::system_url_opener(),
        [] { return std::chrono::system_clock::now(); },
    };
    return environment;
}

}  // namespace

// The product's rows for these commands, with the stand-in's sign-in environment.
CommandTable app_command_table() {
    return CommandTable({
        {"auth_begin", RunMode::Task,
         adapter_for(
             [](auth::AuthState& state, const auth::AuthConfig& config) {
                 return commands::auth_begin(state, config, stand_in_environment());
             },
             managed<auth::AuthState>(), required<auth::AuthConfig>("config"))},
        {"secret_set", RunMode::Serial,
         adapter_for(commands::secret_set, managed<secure_storage::SecretStorage>(),
                     required<std::string>("key"), required<std::string>("value"))},
        {"secret_get", RunMode::Serial,
         adapter_for(commands::secret_get, managed<secure_storage::SecretStorage>(),
                     required<std::string>("key"))},
        {"auth_complete", RunMode::Task,
         adapter_for(
             [](auth::AuthState& state, const std::string& code,
                const std::string& callback_state) {
                 return commands::auth_complete(state, code, callback_state,
                                                stand_in_environment());
             },
             managed<auth::AuthState>(), required<std::string>("code"),
             required<std::string>("callbackState"))},
        {"secret_delete", RunMode::Serial,
         adapter_for(commands::secret_delete, managed<secure_storage::SecretStorage>(),
                     required<std::string>("key"))},
    });
}

}  // namespace mirtolex_console::dispatch
