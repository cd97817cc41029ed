#pragma once

#include "platform/keychain.h"

namespace mirtolex_console::platform::linux_libsecret {

// The keychain over the Secret Service (libsecret): generic-password items with the attributes
// "service" and "account" in the default collection.
class LibsecretKeychain final : public Keychain {
  public:
    std::expected<std::unique_ptr<KeychainItem>, std::string> open(
        std::string_view service, std::string_view account) override;
};

}  // namespace mirtolex_console::platform::linux_libsecret
