#pragma once

#include "commands/attachments/shared_client.h"

namespace mirtolex_console::dispatch {

// The attachment client of the test shells: when a test names the object-storage stand-in
// (MZX_TEST_STORAGE_PORT, MZX_TEST_STORAGE_CA, MZX_TEST_STORAGE_HOSTS) the storage hosts it lists
// are routed to its port on 127.0.0.1 and its test CA is trusted instead of the built-in roots;
// without them it is the product's client.
commands::attachments::SharedClient& storage_stand_in_client();

}  // namespace mirtolex_console::dispatch
