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
#include "dispatch/command_table.h"
#include "platform/url_opener.h"

namespace mirtolex_console::dispatch {
namespace {

#define TAKE(var, expr) \
    auto var = (expr);  \
    if (!var) return std::unexpected(std::move(var.error()))

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::expected<auth::HardenedTransport, std::string> stand_in_transport() {
    const std::string port = environment_value("MZX_TEST_IDENTITY_PORT");
    std::ifstream ca_file(environment_value("MZX_TEST_IDENTITY_CA"));
    std::stringstream ca;
    ca << ca_file.rdbuf();
    if (port.empty() || ca.str().empty()) return std::unexpected("The identity stand-in is not set up.");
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

nlohmann::json session_json(const auth::StoredAuthSession& session) {
    nlohmann::ordered_json ordered = session;
    return nlohmann::json::parse(ordered.dump());
}

}  // namespace

CommandTable app_command_table() {
    return CommandTable({
        {"auth_begin", RunMode::Task,
         [](const CommandArguments& args, ManagedState& state) -> CommandResult {
             TAKE(config, args.required<auth::AuthConfig>("config"));
             return to_command_result(
                 commands::auth_begin(state.manage<auth::AuthState>(), *config, stand_in_environment()));
         }},
        {"auth_complete", RunMode::Task,
         [](const CommandArguments& args, ManagedState& state) -> CommandResult {
             TAKE(code, args.required<std::string>("code"));
             TAKE(callback_state, args.required<std::string>("callbackState"));
             auto session = commands::auth_complete(state.manage<auth::AuthState>(), *code,
                                                    *callback_state, stand_in_environment());
             if (!session) return std::unexpected(session.error());
             return CommandValue{session_json(*session)};
         }},
        {"secret_get", RunMode::Sync,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(key, args.required<std::string>("key"));
             return to_command_result(commands::secret_get(*key));
         }},
        {"secret_set", RunMode::Sync,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(key, args.required<std::string>("key"));
             TAKE(value, args.required<std::string>("value"));
             return to_command_result(commands::secret_set(*key, *value));
         }},
        {"secret_delete", RunMode::Sync,
         [](const CommandArguments& args, ManagedState&) -> CommandResult {
             TAKE(key, args.required<std::string>("key"));
             return to_command_result(commands::secret_delete(*key));
         }},
    });
}

}  // namespace mirtolex_console::dispatch
