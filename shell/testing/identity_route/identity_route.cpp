// The identity service's hosts routed to a test's identity stand-in, for the test shells. The
// shipped shell never reads these variables; this code is never shipped.
#include "identity_route.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "auth/hardened_transport.h"
#include "auth/sign_in.h"

namespace mirtolex_console::test_shell {
namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::expected<auth::HardenedTransport, std::string> stand_in_transport() {
    const std::string port = environment_value("MZX_TEST_IDENTITY_PORT");
    // An unset variable gives an empty path that cannot be opened, so an unset name, an unreadable
    // file and an empty file all end in the same error below.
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

}  // namespace

// Looks only at the variables, not the file, so making a client can still fail after this returns
// true.
bool identity_stand_in_named() {
    return !environment_value("MZX_TEST_IDENTITY_PORT").empty() &&
           !environment_value("MZX_TEST_IDENTITY_CA").empty();
}

const commands::SignInEnvironment& identity_stand_in_environment() {
    static const commands::SignInEnvironment environment = [] {
        // Starts from a copy of the product's environment and replaces only make_client, so the
        // other fields stay as the product sets them.
        commands::SignInEnvironment routed = commands::production_sign_in_environment();
        routed.make_client = [](const std::string& client_id, const std::optional<std::string>& origin)
            -> std::expected<auth::IdentityClient, std::string> {
            auto transport = stand_in_transport();
            if (!transport) return std::unexpected(transport.error());
            return auth::public_client(client_id, origin, std::move(*transport));
        };
        return routed;
    }();
    return environment;
}

}  // namespace mirtolex_console::test_shell
