// The command table of a test-only shell for the desktop walk (e2e/walk/desktop.walk.test.ts):
// the product's rows, with the sign-in commands on the identity stand-in and the attachment
// transfers on the object-storage stand-in, so one running app signs in, reports, updates and
// imports. This program is never shipped.
#include <algorithm>
#include <vector>

#include "auth/auth_state.h"
#include "commands/auth/auth_commands.h"
#include "dispatch/app_command_rows.h"
#include "dispatch/command_adapter.h"
#include "identity_stand_in.h"
#include "storage_stand_in.h"

namespace mirtolex_console::dispatch {
namespace {

// The product's sign-in rows, each on the stand-in's environment.
std::vector<CommandRow> sign_in_rows() {
    return {
        {"auth_begin", RunMode::Task,
         adapter_for(
             [](auth::AuthState& state, const auth::AuthConfig& config) {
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

}  // namespace

CommandTable app_command_table() {
    std::vector<CommandRow> rows = app_command_table_with(storage_stand_in_client()).rows();
    for (CommandRow& replacement : sign_in_rows()) {
        auto row = std::ranges::find(rows, replacement.name, &CommandRow::name);
        if (row != rows.end()) *row = std::move(replacement);
    }
    return CommandTable(std::move(rows));
}

}  // namespace mirtolex_console::dispatch
