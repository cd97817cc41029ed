// The console test shell's command table: the product's rows, with the attachment transfers
// reaching the object-storage stand-in when a test names it: the storage hosts it lists are
// routed to its port on 127.0.0.1 and its test CA is trusted instead of the built-in roots.
// Without those variables this is the product's table. This program is never shipped.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/attachments/attachment_client.h"
#include "commands/attachments/shared_client.h"
#include "dispatch/app_command_rows.h"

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

}  // namespace

CommandTable app_command_table() {
    static attachments::SharedClient client(stand_in_client);
    return app_command_table_with(client);
}

}  // namespace mirtolex_console::dispatch
