/*
 * Builds the table that ties each command name to a run mode and an adapter around the C++
 * function that does the work. An adapter is given a callable and then one descriptor for each of
 * its parameters, saying where that argument comes from: a managed object, a named value, the raw
 * body or the request headers. Most of the logic lives in the called functions; the lambdas here
 * just pass arguments on. Attachment commands also get the client handed in by the caller.
 */
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "auth/auth_config.h"
#include "auth/auth_state.h"
#include "commands/attachments/attachment_commands.h"
#include "commands/auth/auth_commands.h"
#include "commands/diagnostics/diagnostics_commands.h"
#include "commands/local_sessions/local_sessions_commands.h"
#include "commands/open_url/open_url.h"
#include "commands/secrets/secret_commands.h"
#include "dispatch/app_command_rows.h"
#include "dispatch/command_adapter.h"
#include "updater/updater.h"

namespace mirtolex_console::dispatch {

namespace {

using Bytes = std::optional<std::span<const std::uint8_t>>;
using Headers = std::map<std::string, std::string>;

}  // namespace

// Rows in dispatch order; a command joins the table when its body exists.
CommandTable app_command_table_with(commands::attachments::SharedClient& attachments) {
    // Descriptors follow the order of the callable's parameters, so a parameter that is added or
    // moved needs the same change in its row. Command names and keys such as "refreshToken" are
    // plain strings: renaming a C++ parameter leaves them alone, while changing the string changes
    // what callers have to send. The three secret commands share the Serial mode, so a new command
    // on SecretStorage should be weighed against them before it gets another one.
    return CommandTable({
        {"auth_begin", RunMode::Task,
         adapter_for(
             [](auth::AuthState& state, const auth::AuthConfig& config) {
                 // The state comes in by non-const reference and the configuration as a named
                 // value. auth_complete also asks for the managed auth::AuthState, while
                 // auth_refresh works without it and takes its configuration from the call.
                 return commands::auth_begin(state, config);
             },
             managed<auth::AuthState>(), required<auth::AuthConfig>("config"))},
        {"secret_set", RunMode::Serial,
         adapter_for(commands::secret_set, managed<secure_storage::SecretStorage>(),
                     required<std::string>("key"), required<std::string>("value"))},
        {"secret_get", RunMode::Serial,
         adapter_for(commands::secret_get, managed<secure_storage::SecretStorage>(),
                     required<std::string>("key"))},
        {"auth_refresh", RunMode::Task,
         adapter_for(
             [](const auth::AuthConfig& config, const std::string& refresh_token,
                const std::optional<std::string>& organization_id) {
                 // The organization id stays a std::optional all the way, so auth_refresh itself
                 // can tell an absent id from one that was given.
                 return commands::auth_refresh(config, refresh_token, organization_id);
             },
             required<auth::AuthConfig>("config"), required<std::string>("refreshToken"),
             optional<std::string>("organizationId"))},
        {"auth_complete", RunMode::Task,
         adapter_for(
             [](auth::AuthState& state, const std::string& code,
                const std::string& callback_state) {
                 // Two different things are called state here: the managed AuthState object, and
                 // the text sent under "callbackState". The text is passed last.
                 return commands::auth_complete(state, code, callback_state);
             },
             managed<auth::AuthState>(), required<std::string>("code"),
             required<std::string>("callbackState"))},
        {"secret_delete", RunMode::Serial,
         adapter_for(commands::secret_delete, managed<secure_storage::SecretStorage>(),
                     required<std::string>("key"))},
        {"update_staged", RunMode::Sync,
         adapter_for(updater::update_staged, managed<updater::StagedUpdate>())},
        {"attachment_put", RunMode::Task,
         adapter_for(
             [&attachments](Bytes body, const Headers& headers) {
                 // The body is an optional span, so having no body differs from having an empty
                 // one. A span doesn't own its bytes; they have to stay alive for as long as
                 // attachment_put uses them. The client is captured by reference, as in the next
                 // two rows, so all three work on the same object.
                 return commands::attachment_put(body, headers, attachments);
             },
             raw_body(), request_headers())},
        {"attachment_save", RunMode::Task,
         adapter_for(
             [&attachments](const std::string& url, const std::string& name) {
                 // Both values are strings, so the compiler wouldn't notice if they were swapped;
                 // the url comes first here and in the descriptors.
                 return commands::attachment_save(url, name, attachments);
             },
             required<std::string>("url"), required<std::string>("name"))},
        {"attachment_fetch", RunMode::Task,
         adapter_for(
             [&attachments](const std::string& url) {
                 return commands::attachment_fetch(url, attachments);
             },
             required<std::string>("url"))},
        {"auth_redirect_uri", RunMode::Sync,
         adapter_for([] { return commands::auth_redirect_uri(); })},
        {"open_external_url", RunMode::Sync,
         adapter_for([](const std::string& url) { return commands::open_external_url(url); },
                     required<std::string>("url"))},
        {"restart_to_update", RunMode::Sync,
         adapter_for(updater::restart_to_update, managed<updater::StagedUpdate>(),
                     managed<updater::CheckLock>(), managed<updater::UpdaterSetup>())},
        {"local_sessions_list", RunMode::TaskAndPool, adapter_for(commands::local_sessions_list)},
        {"diagnostics_log_tail", RunMode::TaskAndPool,
         adapter_for(commands::diagnostics::diagnostics_log_tail)},
        {"local_session_compress", RunMode::TaskAndPool,
         adapter_for(
             [](const std::string& session_id) {
                 // The key is "sessionId", while the listing command above it takes no arguments
                 // at all. Both run as TaskAndPool, like the log tail.
                 return commands::local_session_compress(session_id);
             },
             required<std::string>("sessionId"))},
        {"diagnostics_clear_panic", RunMode::Sync,
         adapter_for(commands::diagnostics::diagnostics_clear_panic)},
        {"diagnostics_pending_panic", RunMode::Sync,
         adapter_for(commands::diagnostics::diagnostics_pending_panic)},
    });
}

}  // namespace mirtolex_console::dispatch
