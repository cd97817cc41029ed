/*
 * Serves the page's secrets from the keychain, with the file behind SecureStore as the fallback
 * for reading. Every operation first checks the key, then tries the keychain, then turns to the
 * file. Keychain trouble is reported through the warning sink and does not fail a call; errors
 * that reach the caller come from the key check or from the file. New values go to the keychain
 * alone.
 */
#include "secure_storage/secret_storage.h"

#include <fmt/format.h>

#include <utility>

#include "secure_storage/secret_keys.h"

namespace mirtolex_console::secure_storage {

using platform::KeychainError;

namespace {

// Only a JSON string counts as a stored secret; any other value is treated as absent.
std::optional<std::string> fallback_value(const nlohmann::json& store, std::string_view key) {
    const auto found = store.find(std::string(key));
    if (found == store.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

// The keychain is held by reference and must outlive this object; the store and the sink are
// owned.
SecretStorage::SecretStorage(platform::Keychain& keychain, std::string service, SecureStore store,
                             WarnSink warn)
    : keychain_(keychain),
      service_(std::move(service)),
      store_(std::move(store)),
      warn_(std::move(warn)) {}

std::string refused_key_text(std::string_view key) {
    return fmt::format("Secret key '{}' is not permitted.", key);
}

std::expected<std::optional<std::string>, std::string> SecretStorage::get_secret(
    std::string_view key) {
    if (!is_permitted_secret_key(key)) return std::unexpected(refused_key_text(key));

    // The item stays in scope through the whole chain. A password that is found returns from
    // inside it; a failed open, a failed read and a missing entry all go on to the file, the last
    // without a warning because it is an ordinary state.
    if (auto item = keychain_.open(service_, key); !item) {
        warn_(fmt::format(
            "Keychain entry initialization failed for key '{}', falling back to secure.json: {}",
            key, fmt::format("Failed to initialize keychain entry: {}", item.error())));
    } else if (auto password = (*item)->password(); password) {
        // The file copy is outdated once the keychain has a value. Failing to clean it costs only
        // a warning, since the secret itself was read.
        if (auto cleaned = store_.store_delete(key); !cleaned) {
            warn_(fmt::format("Failed to remove stale secure.json fallback for key '{}': {}", key,
                              cleaned.error()));
        }
        return std::optional<std::string>(std::move(*password));
    } else if (password.error().kind != KeychainError::Kind::NoEntry) {
        warn_(fmt::format("Failed to read key '{}' from keychain, falling back to secure.json: {}",
                          key, password.error().message));
    }

    // A file that cannot be read or parsed is an error here, so the caller can tell it from a
    // secret that was never stored, which is an empty optional.
    auto store = store_.load_store();
    if (!store) return std::unexpected(store.error());
    return fallback_value(*store, key);
}

std::expected<void, std::string> SecretStorage::store_secret(std::string_view key,
                                                             std::string_view value) {
    if (!is_permitted_secret_key(key)) return std::unexpected(refused_key_text(key));

    auto item = keychain_.open(service_, key);
    if (!item) {
        warn_(fmt::format("Failed to store key '{}' in keychain, keeping it only in memory: {}",
                          key,
                          fmt::format("Failed to initialize keychain entry: {}", item.error())));
        // Success is returned although nothing was stored, and the file is left as it was: the
        // value is not written there in the keychain's place.
        return {};
    }
    if (auto written = (*item)->set_password(value); !written) {
        warn_(fmt::format(
            "Failed to store key '{}' in keychain, keeping it only in memory: {}", key,
            fmt::format("Failed to write keychain entry: {}", written.error().message)));
        return {};
    }
    // The keychain holds the new value now; a fallback file that cannot be cleaned must not undo
    // that in the page's eyes, or sign-in would be stuck on the next start.
    if (auto cleaned = store_.store_delete(key); !cleaned) {
        warn_(fmt::format("Failed to remove stale secure.json fallback for key '{}': {}", key,
                          cleaned.error()));
    }
    return {};
}

// Both places are cleared, because a copy left in the file would be found by the next get_secret.
// A missing keychain entry counts as removed.
std::expected<void, std::string> SecretStorage::remove_secret(std::string_view key) {
    if (!is_permitted_secret_key(key)) return std::unexpected(refused_key_text(key));

    if (auto item = keychain_.open(service_, key); item) {
        if (auto removed = (*item)->remove();
            !removed && removed.error().kind != KeychainError::Kind::NoEntry) {
            warn_(fmt::format(
                "Failed to remove key '{}' from keychain, continuing with secure.json cleanup: {}",
                key, removed.error().message));
        }
    }
    // The result is that of the file cleanup alone. With no file there is nothing to erase, and
    // the call succeeds.
    return store_.store_delete(key);
}

}  // namespace mirtolex_console::secure_storage
