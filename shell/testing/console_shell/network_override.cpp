// The API hosts of every region and environment go through the test's proxy on 127.0.0.1,
// which connects them to the control-plane stand-in (the sandbox hosts to the sandbox stand-in,
// the crash-report and analytics hosts to the test's collectors); its certificate is accepted for them.
// The shipped shell never reads these variables; this program is never shipped.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "config/content_security_policy.h"
#include "config/deployment.h"
#include "platform/shell.h"

namespace mirtolex_console::platform {

namespace {

std::string host_of(std::string_view origin) {
    if (const auto scheme = origin.find("://"); scheme != std::string_view::npos)
        origin.remove_prefix(scheme + 3);
    return std::string(origin.substr(0, origin.find_first_of(":/")));
}

}  // namespace

std::optional<NetworkOverride> test_network_override() {
    const char* proxy = std::getenv("MZX_TEST_API_PROXY");
    const char* certificate_file = std::getenv("MZX_TEST_API_CERTIFICATE");
    if (!proxy || !certificate_file) return std::nullopt;
    std::ifstream file(certificate_file);
    std::stringstream pem;
    pem << file.rdbuf();
    NetworkOverride route{proxy, pem.str(), {}};
    // The sandboxes' chat hosts too, for the tests that attach to the sandbox stand-in.
    for (const auto label : config::region_labels) {
        route.hosts.push_back(std::string(label) + "." +
                              std::string(config::deployment().api_domain));
        route.hosts.push_back(std::string(label) + "." +
                              std::string(config::deployment().sandbox_domain));
    }
    route.hosts.push_back(host_of(config::deployment().crash_report_origin));
    route.hosts.push_back(host_of(config::deployment().analytics_origin));
    return route;
}

}  // namespace mirtolex_console::platform
