#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "updater/install_layout.h"
#include "updater/update_transport.h"
#include "updater/updater.h"

namespace mirtolex_console::updater::testing {

// The update host stand-in (testing/update-host), started by the Vitest test that runs this
// program with MZX_TEST_UPDATE_PORT and MZX_TEST_UPDATE_CA set.
class UpdateHost {
  public:
    static UpdateHost& shared();

    // A control request under "/__test/"; the answer's JSON.
    nlohmann::json control(const std::string& path, const std::string& body = "");
    nlohmann::json publish(const nlohmann::json& options) {
        return control("publish", options.dump());
    }
    void serve_manifest(const std::string& body) { control("manifest", body); }
    void serve_manifest(const nlohmann::json& manifest) { serve_manifest(manifest.dump()); }
    void answer(const std::string& kind, const std::string& behaviour) {
        control("answer", nlohmann::json{{"kind", kind}, {"behaviour", behaviour}}.dump());
    }
    // "GET /desktop/latest.json", … in arrival order.
    std::vector<std::string> log();

    UpdateTransport::TestSetup transport_setup() const;
    const std::string& configured_key() const { return configured_key_; }

  private:
    UpdateHost();
    std::string port_;
    std::string ca_pem_;
    std::string configured_key_;
};

inline constexpr const char* kEndpoint = "https://download.mirtolex.com/desktop/latest.json";

// A temporary prefix holding version 0.13.0 as the running, current install.
class InstalledPrefix {
  public:
    InstalledPrefix();
    ~InstalledPrefix();
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path running_executable() const;
    // Every path below the root with its link target or a digest of its bytes and its mode.
    std::map<std::string, std::string> tree() const;

  private:
    std::filesystem::path root_;
};

// A setup that checks the stand-in and installs into `prefix`.
UpdaterSetup host_setup(const InstalledPrefix& prefix, std::string identifier,
                        UpdateTransport::TestSetup transport);
UpdaterSetup host_setup(const InstalledPrefix& prefix, std::string identifier,
                        UpdateTransport::TestSetup transport, std::string configured_key);

std::string sha256_of(const std::filesystem::path& file);

}  // namespace mirtolex_console::updater::testing
