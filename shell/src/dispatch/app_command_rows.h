#pragma once

#include "commands/attachments/shared_client.h"
#include "dispatch/command_table.h"

namespace mirtolex_console::dispatch {

// The product's rows with the attachment transfers on `attachments`, which must outlive the
// table. The shipped table passes the process's one attachment client; test shells pass one
// that reaches a storage stand-in.
CommandTable app_command_table_with(commands::attachments::SharedClient& attachments);

}  // namespace mirtolex_console::dispatch
