/*
 * Runs SecretStorage over libsecret with no keyring to reach, and checks a read, a store and a
 * delete against one fallback file. The steps share that file and the list of warnings, so each
 * expected count builds on the step before.
 */
#include <gtest/gtest.h>

#include "platform/linux/libsecret_keychain.h"
#include "secure_storage/secret_keys.h"
#include "secure_storage/secret_storage.h"
#include "test_support.h"

namespace mirtolex_console::secure_storage {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::Warnings;
using testing::write_text;

// This process's session bus points nowhere (see CMakeLists.txt): no keyring service exists.
TEST(NoKeyringService, ReadsFallBackToTheFileWritesKeepNothingAndDeletesCleanTheFile) {
    TempFolder temp;
    Warnings warnings;
    platform::linux_libsecret::LibsecretKeychain keychain;
    const fs::path folder = temp.path() / "data";
    const fs::path file = folder / "secure.json";
    SecretStorage storage(keychain, "io.mirtolex.console.test",
                          SecureStore([&] { return std::vector{folder}; }, warnings.sink()),
                          warnings.sink());
    const std::string key(kSessionSecretKey);
    write_text(file, R"({"console.auth.session.v1": "from-file", "other": "x"})");

    const auto value = storage.get_secret(key);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, "from-file");
    ASSERT_EQ(warnings.lines.size(), 1u);
    // Compared as a prefix, because the text after it comes from the failed connection.
    EXPECT_TRUE(warnings.lines[0].starts_with(
        "Keychain entry initialization failed for key 'console.auth.session.v1', falling back to "
        "secure.json: Failed to initialize keychain entry: "))
        << warnings.lines[0];

    // The store succeeds with a second warning although nothing was kept; the file still holds the
    // old value.
    EXPECT_TRUE(storage.store_secret(key, "new-value"));
    EXPECT_EQ(warnings.lines.size(), 2u);
    EXPECT_EQ(read_text(file), R"({"console.auth.session.v1": "from-file", "other": "x"})");

    EXPECT_TRUE(storage.remove_secret(key));
    EXPECT_EQ(warnings.lines.size(), 2u);  // an unreachable keychain is passed over silently
    // The two-space indentation, unlike the compact input, shows that the file was rewritten.
    EXPECT_EQ(read_text(file), "{\n  \"other\": \"x\"\n}");
    // With the key gone from the file, the answer is an absent value, not an error.
    EXPECT_EQ(*storage.get_secret(key), std::nullopt);
}

}  // namespace
}  // namespace mirtolex_console::secure_storage
