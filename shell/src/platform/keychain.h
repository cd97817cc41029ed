#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace mirtolex_console::platform {

struct KeychainError {
    enum class Kind {
        NoEntry,  // the keychain holds no item for this service and account
        Other,
    };
    Kind kind = Kind::Other;
    std::string message;
};

// One generic-password item of the user's default keychain, named by service and account.
// Calls may wait (a locked keychain can wait for the user), though never past the keychain's
// deadline; run them off the main thread.
class KeychainItem {
  public:
    virtual ~KeychainItem() = default;

    virtual std::expected<std::string, KeychainError> password() = 0;
    virtual std::expected<void, KeychainError> set_password(std::string_view password) = 0;
    virtual std::expected<void, KeychainError> remove() = 0;
};

class Keychain {
  public:
    virtual ~Keychain() = default;

    // Fails when the keychain cannot be reached at all.
    virtual std::expected<std::unique_ptr<KeychainItem>, std::string> open(
        std::string_view service, std::string_view account) = 0;

    // The process is ending: every call still waiting fails at once (its prompt dismissed), and
    // so does every later one.
    virtual void close() {}
};

// The user's keychain on this system; the shell's assembly point owns it for the process's life.
std::unique_ptr<Keychain> make_system_keychain();

}  // namespace mirtolex_console::platform
