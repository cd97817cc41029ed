#pragma once

#include "commands/auth/auth_commands.h"

namespace mirtolex_console::test_shell {

// Whether the test named an identity stand-in (MZX_TEST_IDENTITY_PORT and MZX_TEST_IDENTITY_CA).
bool identity_stand_in_named();

// The product's sign-in environment, with the identity service's hosts routed to the stand-in
// on 127.0.0.1 and its test CA trusted; a client cannot be made while no stand-in is named.
const commands::SignInEnvironment& identity_stand_in_environment();

}  // namespace mirtolex_console::test_shell
