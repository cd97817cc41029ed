#include "updater/installed_setup.h"

#include <fstream>
#include <iterator>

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

UpdaterSetup installed_program_setup(
    platform::AppHandle& app, std::string identifier, PackageUpdater::Settings settings,
    std::function<std::expected<UpdateTransport, std::string>()> transport) {
    // Resolved now: once a new version is installed the running file is no longer "current".
    const auto layout = InstallLayout::of_running_process();
    UpdaterSetup setup;
    setup.identifier = std::move(identifier);
    setup.package_version = settings.running_version;
    setup.make_plugin = [settings = std::move(settings), layout,
                         transport = std::move(transport)](StopFlag stop) {
        return PackageUpdater::make(settings, transport(), layout, std::move(stop));
    };
    setup.restart = [&app, layout, arguments = own_arguments()]() -> std::string {
        if (!layout) return layout.error();
        return app.restart(layout->stable_executable().string(), arguments);
    };
    return setup;
}

}  // namespace mirtolex_console::updater
