// The shipped shell never reads these variables; the programs that link this are never shipped.
#include "storage_stand_in.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/attachments/attachment_client.h"

namespace mirtolex_console::dispatch {
namespace {

namespace attachments = commands::attachments;

// Unset and empty variables look the same to the callers.
std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::expected<attachments::AttachmentClient, std::string> stand_in_client() {
    const std::string port = environment_value("MZX_TEST_STORAGE_PORT");
    const std::string ca_path = environment_value("MZX_TEST_STORAGE_CA");
    const std::string hosts = environment_value("MZX_TEST_STORAGE_HOSTS");
    // Setting only some of the three variables also gives the product's client, with no error.
    if (port.empty() || ca_path.empty() || hosts.empty())
        return attachments::AttachmentClient::build();
    std::ifstream ca_file(ca_path);
    std::stringstream ca;
    ca << ca_file.rdbuf();
    // Once all three are set, an unreadable or empty CA file is an error and does not fall back to
    // the product's client.
    if (ca.str().empty()) return std::unexpected("the storage stand-in's CA is unreadable");
    attachments::AttachmentClient::TestSetup setup{ca.str(), {}};
    std::stringstream list(hosts);
    for (std::string host; std::getline(list, host, ',');)
        if (!host.empty()) setup.connect_to.push_back(host + ":443:127.0.0.1:" + port);
    return attachments::AttachmentClient::for_tests(std::move(setup));
}

}  // namespace

attachments::SharedClient& storage_stand_in_client() {
    // One client serves all callers. The builder is passed uncalled, so this accessor itself has
    // no failure to report.
    static attachments::SharedClient client(stand_in_client);
    return client;
}

}  // namespace mirtolex_console::dispatch
