// The updater of a test-only shell for the end-to-end update loop (e2e/shell/updater): the
// production identifier, its endpoint routed to the update host stand-in on 127.0.0.1 with its
// test CA trusted and its key configured. The shipped shell never reads these variables; this
// program is never shipped.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/deployment.h"
#include "updater/installed_setup.h"

namespace mirtolex_console::updater {

namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

UpdaterSetup shipped_updater_setup(platform::AppHandle& app) {
    const std::string port = environment_value("MZX_TEST_UPDATE_PORT");
    std::ifstream ca_file(environment_value("MZX_TEST_UPDATE_CA"));
    std::stringstream ca;
    ca << ca_file.rdbuf();
    return installed_program_setup(
        app, "io.mirtolex.console",
        {"https://download.mirtolex.com/desktop/latest.json",
         environment_value("MZX_TEST_UPDATE_KEY"), std::string(config::deployment().version)},
        [port, ca_pem = ca.str()]() -> std::expected<UpdateTransport, std::string> {
            if (port.empty() || ca_pem.empty())
                return std::unexpected("the update host stand-in is not set up");
            return UpdateTransport::for_tests(
                {ca_pem, {"download.mirtolex.com:443:127.0.0.1:" + port}});
        });
}

void start(platform::AppHandle& app) { start(app, shipped_updater_setup(app)); }

}  // namespace mirtolex_console::updater
