// The command table of a test-only shell for the end-to-end sign-in loop: the real sign-in and
// secret commands, with the identity service's hosts routed to the stand-in on 127.0.0.1 and its
// test CA trusted. The shipped shell never reads these variables; this program is never shipped.
#include "auth/auth_state.h"
#include "commands/auth/auth_commands.h"
#include "commands/secrets/secret_commands.h"
#include "dispatch/command_adapter.h"
#include "dispatch/command_table.h"
#include "identity_route.h"

namespace mirtolex_console::dispatch {
namespace {

const commands::SignInEnvironment& stand_in_environment() {
    return test_shell::identity_stand_in_environment();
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
