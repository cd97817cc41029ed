#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mirtolex_console::updater {

// The update connections: https only, TLS verified against the system's trust store, proxies
// from the environment, redirects followed to https URLs only. A host that stops sending for
// `kStallTime` ends the transfer, so a stalled host cannot hold a check for ever.
class UpdateTransport {
  public:
    static constexpr std::chrono::seconds kConnectTime{30};
    static constexpr std::chrono::seconds kStallTime{60};
    static constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;

    static std::expected<UpdateTransport, std::string> system();

    // For tests only: trust `ca_pem` as well, send "host:port" pairs elsewhere (curl's
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" form), another stall time and package cap.
    struct TestSetup {
        std::string ca_pem;
        std::vector<std::string> connect_to;
        std::chrono::seconds stall_time = kStallTime;
        std::size_t max_package_bytes = kMaxPackageBytes;
    };
    static std::expected<UpdateTransport, std::string> for_tests(TestSetup setup);

    // The whole body of a GET, refused past `cap` bytes or on a status outside 200-299.
    std::expected<std::string, std::string> fetch(const std::string& url, std::size_t cap) const;

    // Streams a GET into `fd`, each piece also handed to `on_bytes`.
    std::expected<void, std::string> download(
        const std::string& url, int fd,
        const std::function<void(std::span<const std::uint8_t>)>& on_bytes) const;

    std::size_t max_package_bytes() const { return settings_->max_package_bytes; }

    // The same transport, whose transfers end as soon as `stop` is set.
    // Without a flag it is the same transport as before.
    UpdateTransport stopped_by(std::shared_ptr<const std::atomic<bool>> stop) const;

  private:
    struct Settings {
        std::string ca_pem;
        std::vector<std::string> connect_to;
        std::chrono::seconds stall_time = kStallTime;
        std::size_t max_package_bytes = kMaxPackageBytes;
    };
    explicit UpdateTransport(std::shared_ptr<const Settings> settings)
        : settings_(std::move(settings)) {}

    struct Transfer;
    std::expected<void, std::string> perform(const std::string& url, Transfer& transfer) const;

    std::shared_ptr<const Settings> settings_;
    std::shared_ptr<const std::atomic<bool>> stop_;
};

}  // namespace mirtolex_console::updater
