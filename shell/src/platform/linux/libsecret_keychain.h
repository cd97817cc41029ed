#pragma once

#include <chrono>
#include <memory>

#include "platform/keychain.h"

namespace mirtolex_console::platform::linux_libsecret {

class KeychainThread;

// The keychain over the Secret Service (libsecret): generic-password items with the attributes
// "service" and "account" in the default collection. Each call waits at most `deadline` for
// the service, prompts included; one that takes longer fails and its prompt is dismissed.
class LibsecretKeychain final : public Keychain {
  public:
    // Long enough to type a password into an unlock prompt, short enough that a prompt nobody
    // answers does not hold the page for good.
    static constexpr std::chrono::milliseconds default_deadline = std::chrono::seconds(30);

    explicit LibsecretKeychain(std::chrono::milliseconds deadline = default_deadline);
    ~LibsecretKeychain() override;

    std::expected<std::unique_ptr<KeychainItem>, std::string> open(
        std::string_view service, std::string_view account) override;
    void close() override;

  private:
    std::shared_ptr<KeychainThread> thread_;
};

}  // namespace mirtolex_console::platform::linux_libsecret
