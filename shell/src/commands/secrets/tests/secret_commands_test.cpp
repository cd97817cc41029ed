/*
 * Checks that the three secret commands refuse keys outside the permitted one before the keychain
 * is opened. The fake keychain counts its opens, so the closing count proves that the refusal came
 * from the key check and not from the failing keychain.
 */
#include "commands/secrets/secret_commands.h"

#include <gtest/gtest.h>

namespace mirtolex_console::commands {
namespace {

// Fails every open and counts them: a refused key must never reach the keychain.
class UnreachableKeychain final : public platform::Keychain {
  public:
    int opened = 0;
    std::expected<std::unique_ptr<platform::KeychainItem>, std::string> open(
        std::string_view, std::string_view) override {
        ++opened;
        return std::unexpected("no keychain in this test");
    }
};

TEST(SecretCommands, RefuseAKeyOtherThanTheSessionKeyWithTheKeyAsPassed) {
    UnreachableKeychain keychain;
    invoke::ManagedState state;
    secure_storage::SecretStorage& storage = manage_secret_storage(state, keychain);
    // The state must hold the very object that was returned, not a copy.
    ASSERT_EQ(state.find<secure_storage::SecretStorage>(), &storage);
    // The first two are near misses, a capital C and a trailing space, so a comparison that
    // ignored case or trimmed the key would fail here.
    for (const std::string key : {"Console.auth.session.v1", "console.auth.session.v1 ", "x"}) {
        SCOPED_TRACE(key);
        const std::string refused = "Secret key '" + key + "' is not permitted.";
        EXPECT_EQ(secret_get(storage, key).error(), refused);
        EXPECT_EQ(secret_set(storage, key, "value").error(), refused);
        EXPECT_EQ(secret_delete(storage, key).error(), refused);
    }
    EXPECT_EQ(keychain.opened, 0);
}

}  // namespace
}  // namespace mirtolex_console::commands
