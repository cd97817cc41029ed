#pragma once

#include <string>

#include "updater/install_layout.h"
#include "updater/minisign.h"
#include "updater/update_plugin.h"
#include "updater/update_transport.h"

namespace mirtolex_console::updater {

// The update plug-in over our own pieces: a JSON manifest at the endpoint, minisign-signed
// executables, and the side-by-side install layout.
class PackageUpdater final : public UpdatePlugin {
  public:
    struct Settings {
        std::string endpoint;
        std::string public_key;  // the configured base64 text of the public-key file
        std::string running_version;
    };

    // Refuses, before any request is made, without a usable key or install layout. Its transfers
    // end as soon as `stop` is set, so quitting does not wait for a download.
    static std::expected<std::unique_ptr<UpdatePlugin>, std::string> make(
        const Settings& settings, std::expected<UpdateTransport, std::string> transport,
        const std::expected<InstallLayout, std::string>& layout, StopFlag stop);

    std::expected<std::optional<Manifest>, std::string> check() override;
    std::expected<VerifiedPackage, std::string> download(const Manifest& update) override;
    std::expected<void, std::string> install(VerifiedPackage package) override;

  private:
    PackageUpdater(std::string endpoint, std::string running_version, PublicKey key,
                   UpdateTransport transport, InstallLayout layout)
        : endpoint_(std::move(endpoint)),
          running_version_(std::move(running_version)),
          key_(key),
          transport_(std::move(transport)),
          layout_(std::move(layout)) {}

    std::string endpoint_;
    std::string running_version_;
    PublicKey key_;
    UpdateTransport transport_;
    InstallLayout layout_;
};

}  // namespace mirtolex_console::updater
