#include "commands/secrets/secret_commands.h"

#include <gtest/gtest.h>

namespace mirtolex_console::commands {
namespace {

TEST(SecretCommands, RefuseAKeyOtherThanTheSessionKeyWithTheKeyAsPassed) {
    for (const std::string key : {"Console.auth.session.v1", "console.auth.session.v1 ", "x"}) {
        SCOPED_TRACE(key);
        const std::string refused = "Secret key '" + key + "' is not permitted.";
        EXPECT_EQ(secret_get(key).error(), refused);
        EXPECT_EQ(secret_set(key, "value").error(), refused);
        EXPECT_EQ(secret_delete(key).error(), refused);
    }
}

}  // namespace
}  // namespace mirtolex_console::commands
