// The shipped program's updater: the configured endpoint and key, the system's trust store.
#include "config/deployment.h"
#include "config/flavour.h"
#include "updater/installed_setup.h"

namespace mirtolex_console::updater {

UpdaterSetup shipped_updater_setup(platform::AppHandle& app) {
    const config::Deployment& deployment = config::deployment();
    return installed_program_setup(
        app, std::string(config::flavour().bundle_identifier),
        {std::string(deployment.updater_endpoint),
         std::string(config::flavour().updater_public_key), std::string(deployment.version)},
        [] { return UpdateTransport::system(); });
}

void start(platform::AppHandle& app) { start(app, shipped_updater_setup(app)); }

}  // namespace mirtolex_console::updater
