#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "updater/install_layout.h"
#include "updater/manifest.h"

namespace mirtolex_console::updater {

// A package that arrived and passed its signature check, not yet installed.
struct VerifiedPackage {
    std::string version;
    TemporaryFile file;
};

// What the updater relies on to find, fetch and install a newer package of itself.
class UpdatePlugin {
  public:
    virtual ~UpdatePlugin() = default;

    // The endpoint's manifest when it names a version above the running one.
    virtual std::expected<std::optional<Manifest>, std::string> check() = 0;
    // Fetches the package and verifies it against the configured public key.
    virtual std::expected<VerifiedPackage, std::string> download(const Manifest& update) = 0;
    // Puts the version in place so that the next start runs it.
    virtual std::expected<void, std::string> install(VerifiedPackage package) = 0;
};

// A flag that is set once the updater is stopping; the plug-in's transfers end when it is.
using StopFlag = std::shared_ptr<const std::atomic<bool>>;

// Builds the plug-in for one pass; fails when it cannot be used (no key, not installed).
using UpdatePluginFactory =
    std::function<std::expected<std::unique_ptr<UpdatePlugin>, std::string>(StopFlag stop)>;

}  // namespace mirtolex_console::updater
