/*
 * Binds the page's secret commands to one secret storage object held in the shell's managed state.
 * manage_secret_storage has to run first: it puts the storage into the state and returns the
 * reference that the commands take as their first argument. The commands add no checks of their
 * own; they pass key and value to the storage and hand back its result or its error text.
 */
#include "commands/secrets/secret_commands.h"

#include "config/flavour.h"
#include "logger/logger.h"
#include "secure_storage/storage_folders.h"

namespace mirtolex_console::commands {

namespace {

constexpr std::string_view kLogTarget = "mirtolex_console::secure_storage";

void warn(std::string_view message) { logger::warn(kLogTarget, message); }

// Turns a success without a value into one holding nullptr, the result type that setting and
// deleting declare. An error string is moved across unchanged.
std::expected<std::nullptr_t, std::string> as_null(std::expected<void, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return nullptr;
}

}  // namespace

secure_storage::SecretStorage& manage_secret_storage(invoke::ManagedState& state,
                                                     platform::Keychain& keychain) {
    return state.manage<secure_storage::SecretStorage>(
        keychain, std::string(config::flavour().bundle_identifier),
        secure_storage::SecureStore(
            [] {
                // Runs when the store calls it, not at registration, and captures nothing, so
                // there is no reference here that could dangle.
                return secure_storage::default_storage_folders(config::flavour().bundle_identifier);
            },
            warn),
        warn);
}

std::expected<std::optional<std::string>, std::string> secret_get(
    secure_storage::SecretStorage& storage, const std::string& key) {
    // Success has two forms, a string or an empty optional, so a caller must test both layers
    // before using the text.
    return storage.get_secret(key);
}

std::expected<std::nullptr_t, std::string> secret_set(secure_storage::SecretStorage& storage,
                                                      const std::string& key,
                                                      const std::string& value) {
    return as_null(storage.store_secret(key, value));
}

std::expected<std::nullptr_t, std::string> secret_delete(secure_storage::SecretStorage& storage,
                                                         const std::string& key) {
    return as_null(storage.remove_secret(key));
}

}  // namespace mirtolex_console::commands
