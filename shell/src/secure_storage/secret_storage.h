#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain.h"
#include "secure_storage/secure_store.h"

namespace mirtolex_console::secure_storage {

// The page's secrets: keychain items (service = the bundle identifier, account = the key), with
// "secure.json" as a read-only fallback that is cleaned as soon as the keychain holds a secret.
// Only the permitted key is served; any other is refused before either store is touched.
// Calls may block on the keychain; they are not synchronised, so make them from one thread (the
// secret commands' serial worker).
class SecretStorage {
  public:
    SecretStorage(platform::Keychain& keychain, std::string service, SecureStore store,
                  WarnSink warn);

    std::expected<std::optional<std::string>, std::string> get_secret(std::string_view key);
    std::expected<void, std::string> store_secret(std::string_view key, std::string_view value);
    std::expected<void, std::string> remove_secret(std::string_view key);

  private:
    platform::Keychain& keychain_;
    std::string service_;
    SecureStore store_;
    WarnSink warn_;
};

// The refusal of a key other than the permitted one.
std::string refused_key_text(std::string_view key);

}  // namespace mirtolex_console::secure_storage
