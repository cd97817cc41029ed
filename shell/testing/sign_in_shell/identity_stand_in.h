#pragma once

#include "commands/auth/auth_commands.h"

namespace mirtolex_console::dispatch {

// The sign-in environment of the test shells that sign in against the identity stand-in: its
// hosts routed to the stand-in's port on 127.0.0.1 (MZX_TEST_IDENTITY_PORT) and its test CA
// (MZX_TEST_IDENTITY_CA) trusted instead of the built-in roots.
const commands::SignInEnvironment& identity_stand_in_environment();

}  // namespace mirtolex_console::dispatch
