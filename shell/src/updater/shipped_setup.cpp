// The shipped program's updater: the configured endpoint and key, the system's trust store, and
// a restart into the installed version through the layout's "current" link.
#include <fstream>
#include <iterator>

#include "config/deployment.h"
#include "updater/package_updater.h"
#include "updater/updater.h"

namespace mirtolex_console::updater {

namespace {

// This launch's arguments after the program name, so the restart starts the same way.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t at = text.find('\0');
    while (at != std::string::npos && at + 1 < text.size()) {
        const std::size_t end = text.find('\0', at + 1);
        arguments.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return arguments;
}

}  // namespace

UpdaterSetup shipped_updater_setup(platform::AppHandle& app) {
    const config::Deployment& deployment = config::deployment();
    // Resolved now: once a new version is installed the running file is no longer "current".
    const auto layout = InstallLayout::of_running_process();
    const PackageUpdater::Settings settings{std::string(deployment.updater_endpoint),
                                            std::string(deployment.updater_public_key),
                                            std::string(deployment.version)};
    UpdaterSetup setup;
    setup.identifier = std::string(deployment.bundle_identifier);
    setup.package_version = std::string(deployment.version);
    setup.make_plugin = [settings, layout] {
        return PackageUpdater::make(settings, UpdateTransport::system(), layout);
    };
    setup.restart = [&app, layout, arguments = own_arguments()]() -> std::string {
        if (!layout) return layout.error();
        return app.restart(layout->stable_executable().string(), arguments);
    };
    return setup;
}

void start(platform::AppHandle& app) { start(app, shipped_updater_setup(app)); }

}  // namespace mirtolex_console::updater
