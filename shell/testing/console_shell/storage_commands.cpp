// The console test shell's command table: the product's rows, with the attachment transfers
// reaching the object-storage stand-in when a test names it: the storage hosts it lists are
// routed to its port on 127.0.0.1 and its test CA is trusted instead of the built-in roots; and
// with the sign-in commands reaching the identity stand-in when a test names that (an
// organisation switch refreshes the session there). Without those variables this is the
// product's table. This program is never shipped.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "auth/auth_state.h"
#include "commands/attachments/attachment_client.h"
#include "commands/attachments/shared_client.h"
#include "commands/auth/auth_commands.h"
#include "dispatch/app_command_rows.h"
#include "dispatch/command_adapter.h"
#include "identity_route.h"

namespace mirtolex_console::dispatch {
namespace {

namespace attachments = commands::attachments;

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::expected<attachments::AttachmentClient, std::string> stand_in_client() {
    const std::string port = environment_value("MZX_TEST_STORAGE_PORT");
    const std::string ca_path = environment_value("MZX_TEST_STORAGE_CA");
    const std::string hosts = environment_value("MZX_TEST_STORAGE_HOSTS");
    if (port.empty() || ca_path.empty() || hosts.empty())
        return attachments::AttachmentClient::build();
    std::ifstream ca_file(ca_path);
    std::stringstream ca;
    ca << ca_file.rdbuf();
    if (ca.str().empty()) return std::unexpected("the storage stand-in's CA is unreadable");
    attachments::AttachmentClient::TestSetup setup{ca.str(), {}};
    std::stringstream list(hosts);
    for (std::string host; std::getline(list, host, ',');)
        if (!host.empty()) setup.connect_to.push_back(host + ":443:127.0.0.1:" + port);
    return attachments::AttachmentClient::for_tests(std::move(setup));
}

// The product's sign-in rows with the identity stand-in's environment in place of the product's.
std::vector<CommandRow> stand_in_sign_in_rows() {
    const auto& environment = test_shell::identity_stand_in_environment();
    return {
        {"auth_begin", RunMode::Task,
         adapter_for(
             [&environment](auth::AuthState& state, const auth::AuthConfig& config) {
                 return commands::auth_begin(state, config, environment);
             },
             managed<auth::AuthState>(), required<auth::AuthConfig>("config"))},
        {"auth_refresh", RunMode::Task,
         adapter_for(
             [&environment](const auth::AuthConfig& config, const std::string& refresh_token,
                            const std::optional<std::string>& organization_id) {
                 return commands::auth_refresh(config, refresh_token, organization_id, environment);
             },
             required<auth::AuthConfig>("config"), required<std::string>("refreshToken"),
             optional<std::string>("organizationId"))},
        {"auth_complete", RunMode::Task,
         adapter_for(
             [&environment](auth::AuthState& state, const std::string& code,
                            const std::string& callback_state) {
                 return commands::auth_complete(state, code, callback_state, environment);
             },
             managed<auth::AuthState>(), required<std::string>("code"),
             required<std::string>("callbackState"))},
    };
}

}  // namespace

CommandTable app_command_table() {
    static attachments::SharedClient client(stand_in_client);
    CommandTable product = app_command_table_with(client);
    if (!test_shell::identity_stand_in_named()) return product;
    std::vector<CommandRow> rows = product.rows();
    for (auto& replacement : stand_in_sign_in_rows()) {
        for (auto& row : rows) {
            if (row.name != replacement.name) continue;
            row = std::move(replacement);
            break;
        }
    }
    return CommandTable(std::move(rows));
}

}  // namespace mirtolex_console::dispatch
