#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "invoke/invoke.h"
#include "platform/keychain.h"
#include "secure_storage/secret_storage.h"

namespace mirtolex_console::commands {

// Registers the page's secrets over the keychain the shell was assembled with; `keychain` must
// outlive `state`.
secure_storage::SecretStorage& manage_secret_storage(invoke::ManagedState& state,
                                                     platform::Keychain& keychain);

// The page's secret commands. Each may block on the keychain (an unlock prompt waits for the
// user), so the dispatcher runs them serially: one at a time, in the order called, off the
// window's thread, answering each call on the main thread when its body returns.
std::expected<std::optional<std::string>, std::string> secret_get(
    secure_storage::SecretStorage& storage, const std::string& key);
std::expected<std::nullptr_t, std::string> secret_set(secure_storage::SecretStorage& storage,
                                                      const std::string& key,
                                                      const std::string& value);
std::expected<std::nullptr_t, std::string> secret_delete(secure_storage::SecretStorage& storage,
                                                         const std::string& key);

}  // namespace mirtolex_console::commands
