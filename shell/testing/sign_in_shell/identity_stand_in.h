#pragma once

#include <vector>

#include "commands/auth/auth_commands.h"
#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// The sign-in environment of the test shells that sign in against the identity stand-in: its
// hosts routed to the stand-in's port on 127.0.0.1 (MZX_TEST_IDENTITY_PORT) and its test CA
// (MZX_TEST_IDENTITY_CA) trusted instead of the built-in roots.
const commands::SignInEnvironment& identity_stand_in_environment();

// Whether the test named an identity stand-in (both variables above are set).
bool identity_stand_in_named();

// The product's sign-in rows (auth_begin, auth_refresh, auth_complete), each on the stand-in's
// environment.
std::vector<CommandRow> identity_stand_in_sign_in_rows();

// `rows` with its sign-in rows replaced by the stand-in's.
std::vector<CommandRow> with_identity_stand_in(std::vector<CommandRow> rows);

}  // namespace mirtolex_console::dispatch
