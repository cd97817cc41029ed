#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/app_handle.h"
#include "updater/package_updater.h"
#include "updater/update_transport.h"
#include "updater/updater.h"

namespace mirtolex_console::updater {

// The setup of a program started from the install layout: checks through `transport` against
// `settings`, and a restart into the version "current" names, with this launch's arguments.
UpdaterSetup installed_program_setup(
    platform::AppHandle& app, std::string identifier, PackageUpdater::Settings settings,
    std::function<std::expected<UpdateTransport, std::string>()> transport);

}  // namespace mirtolex_console::updater
