#pragma once

#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// The console test shells' rows: the product's, with the attachment transfers on the storage
// stand-in's client, and the sign-in commands on the identity stand-in when a test names one (an
// organisation switch refreshes the session there). Without those variables, the product's.
CommandTable console_test_rows();

}  // namespace mirtolex_console::dispatch
